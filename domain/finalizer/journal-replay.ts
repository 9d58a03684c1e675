// A sealed journal replayed into the ride's results: the FIT file's records and events, and the
// ride's summary figures. Both read only the lines that survive rewinds.
//
// A sensor reading the FIT format cannot hold (cadence or heart rate above 254, power above
// 65,534, once rounded) is replayed as absent, in the file and in the figures alike: one glitch
// must not leave a sealed ride that can never be finalized, and the writer stays strict.
import { createRideMetricsAccumulator, type RideMetricsSnapshot } from "../engine/ride-metrics";
import type { JournalLine } from "../journal/journal-line";
import { withoutOverwrittenSamples } from "../rides/overwritten-samples";
import type { FitResult, FitWriter } from "../../fit/index";
import { ok } from "../validation/result";
import type { JournalEvent, JournalSample } from "../../fit/journal-input";

export { withoutOverwrittenSamples };

/** The lines a replay reads: the journal's own, or anything shaped like them. */
export type ReplayLine = Pick<JournalLine, "wallMs" | "effect">;

const READING_LIMITS = Object.freeze({
  powerWatts: 65_534,
  cadenceRpm: 254,
  heartRateBpm: 254,
});
type Reading = keyof typeof READING_LIMITS;
const READINGS = Object.keys(READING_LIMITS) as Reading[];

/** The reading rounded to the nearest integer, or undefined when absent or outside FIT's range. */
export function fitReading(reading: Reading, value: number | undefined): number | undefined {
  if (value === undefined) return undefined;
  const rounded = Math.round(value) + 0; // never -0
  return rounded >= 0 && rounded <= READING_LIMITS[reading] ? rounded : undefined;
}

/**
 * One elapsed-second ordinal per line. Samples get strictly increasing ordinals that never run
 * behind the wall clock; events inside the ride share the ordinal of the sample before them (0
 * before the first); events after the last sample follow the wall clock.
 */
export function elapsedOrdinalsFor(
  lines: readonly ReplayLine[],
  startedAtWallMs: number,
): number[] {
  let lastSample = -1;
  lines.forEach((line, i) => {
    if (line.effect.kind === "journalSample") lastSample = i;
  });
  let n = 0;
  let f = 0;
  return lines.map((line, i) => {
    const w = Math.floor((line.wallMs - startedAtWallMs) / 1000);
    if (line.effect.kind === "journalSample") {
      n = Math.max(n + 1, w);
      f = n;
    } else if (i > lastSample) {
      f = Math.max(f, w);
    }
    return f;
  });
}

/** The sample as the writer takes it: readings rounded, unrepresentable ones left out. */
function fitSampleOf(effect: JournalLine["effect"] & { kind: "journalSample" }): JournalSample {
  const sample: Record<string, unknown> = { ...effect };
  for (const reading of READINGS) {
    const value = fitReading(reading, effect[reading]);
    if (value === undefined) delete sample[reading];
    else sample[reading] = value;
  }
  return sample as unknown as JournalSample;
}

/** Appends every surviving line at its elapsed ordinal; answers the writer's first refusal. */
export function replayIntoFitWriter(
  writer: FitWriter,
  lines: readonly ReplayLine[],
  startedAtWallMs: number,
): FitResult<undefined> {
  const surviving = withoutOverwrittenSamples(lines);
  const ordinals = elapsedOrdinalsFor(surviving, startedAtWallMs);
  for (let i = 0; i < surviving.length; i++) {
    const { effect } = surviving[i]!;
    const appended =
      effect.kind === "journalSample"
        ? writer.appendSample(fitSampleOf(effect), ordinals[i])
        : writer.appendEvent(effect as JournalEvent, ordinals[i]);
    if (!appended.ok) return appended;
  }
  return ok(undefined);
}

/** The ride's metrics: one active second for each surviving sample, in order. */
export function replayMetrics(lines: readonly ReplayLine[]): RideMetricsSnapshot {
  const metrics = createRideMetricsAccumulator();
  for (const { effect } of withoutOverwrittenSamples(lines)) {
    if (effect.kind !== "journalSample") continue;
    const readings: Record<string, number> = {};
    for (const reading of READINGS) {
      const value = effect[reading];
      if (fitReading(reading, value) !== undefined) readings[reading] = value!;
    }
    metrics.addActiveSecond(readings);
  }
  return metrics.snapshot();
}
