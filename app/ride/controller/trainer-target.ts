// What the controller hands the trainer from the engine's plan: a target the trainer can encode,
// and a telemetry reading the engine accepts.
import type { SupportedPowerRange } from "../../../ftms/control-point";
import type { IndoorBikeData } from "../../../ftms/indoor-bike-data";

/**
 * The plan's watts moved into the trainer's range and onto its step, counted from its minimum.
 * The plan keeps its own figure; only the command carries this one.
 */
export function encodableTargetWatts(watts: number, range: SupportedPowerRange): number {
  const { minimumWatts: min, maximumWatts: max, minimumIncrementWatts: step } = range;
  const inside = Math.min(max, Math.max(min, Math.round(watts)));
  let snapped = min + Math.round((inside - min) / step) * step;
  if (snapped > max) snapped -= step;
  return snapped;
}

export interface TrainerReading {
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
}

/**
 * FTMS power is signed: a coasting trainer can report a few negative watts, which the engine
 * refuses along with the whole sample (and with it the evidence the trainer is alive). The power
 * is left out instead; the cadence still counts.
 */
export function trainerReadingOf(value: IndoorBikeData): TrainerReading {
  const power = value.powerWatts;
  const cadence = value.cadenceRpm;
  return {
    ...(typeof power === "number" && Number.isFinite(power) && power >= 0 && { powerWatts: power }),
    ...(typeof cadence === "number" &&
      Number.isFinite(cadence) &&
      cadence >= 0 && { cadenceRpm: cadence }),
  };
}
