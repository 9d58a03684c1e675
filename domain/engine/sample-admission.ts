// Admitting telemetry while active. A reading waits in the state until its active second closes;
// each second keeps only the latest reading received inside it. Trainer readings also count as
// evidence of life for the silence deadline; heart-rate readings do not.
import { TRAINER_SILENCE_PAUSE_MS } from "./constants";
import { isFiniteNonNegative, isNonNegativeInteger } from "./event-fields";
import type {
  EngineState,
  EngineTransition,
  HrSampleEvent,
  PendingHrSample,
  PendingTrainerSample,
  TrainerSampleEvent,
} from "./engine-types";
import { accepted, NO_EFFECTS, rejected, withFields } from "./transitions";

/**
 * The pending list with the sample placed in its active second, or the same list when the sample
 * falls before the grid or an equal or later receipt already holds its second.
 */
function bucketed<T extends { readonly receiptMonotonicMs: number }>(
  state: EngineState,
  samples: readonly T[],
  sample: T,
): readonly T[] {
  const origin = (state.activeTimeAnchorMs ?? state.lastMonotonicMs) - state.activeMsIntoSecond;
  const receipt = sample.receiptMonotonicMs;
  if (receipt < origin) return samples;
  const start = origin + 1000 * Math.floor((receipt - origin) / 1000);
  const end = start + 1000;
  let sameSecond = false;
  for (const pending of samples) {
    const at = pending.receiptMonotonicMs;
    if (at < start || at >= end) continue;
    if (at >= receipt) return samples;
    sameSecond = true;
  }
  const kept = sameSecond
    ? samples.filter((p) => p.receiptMonotonicMs < start || p.receiptMonotonicMs >= end)
    : [...samples];
  kept.push(sample);
  return Object.freeze(kept);
}

export function admitTrainerSample(
  state: EngineState,
  event: TrainerSampleEvent,
): EngineTransition {
  if (!isNonNegativeInteger(event.connectionGeneration)) {
    return rejected(state, "out-of-range", "generation must be a non-negative integer");
  }
  if (event.connectionGeneration !== state.connectionGeneration || !state.trainerConnected) {
    return rejected(state, "stale-generation", "sample from a stale connection");
  }
  const { receiptMonotonicMs: receipt, powerWatts, cadenceRpm } = event;
  if (
    !isFiniteNonNegative(receipt) ||
    (powerWatts !== undefined && !isFiniteNonNegative(powerWatts)) ||
    (cadenceRpm !== undefined && !isFiniteNonNegative(cadenceRpm))
  ) {
    return rejected(state, "out-of-range", "sample values must be finite and non-negative");
  }
  const previous = state.lastTrainerEvidenceMs;
  // A reading after the silence deadline does not undo the silence.
  const evidence =
    previous !== null && receipt >= previous + TRAINER_SILENCE_PAUSE_MS
      ? previous
      : Math.max(previous ?? receipt, receipt);
  const sample: PendingTrainerSample = Object.freeze({
    receiptMonotonicMs: receipt,
    ...(powerWatts !== undefined && { powerWatts }),
    ...(cadenceRpm !== undefined && { cadenceRpm }),
  });
  const pending = bucketed(state, state.pendingTrainerSamples, sample);
  if (evidence === previous && pending === state.pendingTrainerSamples) {
    return accepted(state, NO_EFFECTS);
  }
  return accepted(
    withFields(state, { lastTrainerEvidenceMs: evidence, pendingTrainerSamples: pending }),
    NO_EFFECTS,
  );
}

export function admitHrSample(state: EngineState, event: HrSampleEvent): EngineTransition {
  const { receiptMonotonicMs: receipt, heartRateBpm } = event;
  if (
    !isFiniteNonNegative(receipt) ||
    typeof heartRateBpm !== "number" ||
    !Number.isFinite(heartRateBpm) ||
    heartRateBpm <= 0
  ) {
    return rejected(state, "out-of-range", "heart rate sample must be finite and positive");
  }
  const sample: PendingHrSample = Object.freeze({ receiptMonotonicMs: receipt, heartRateBpm });
  const pending = bucketed(state, state.pendingHrSamples, sample);
  if (pending === state.pendingHrSamples) return accepted(state, NO_EFFECTS);
  return accepted(withFields(state, { pendingHrSamples: pending }), NO_EFFECTS);
}
