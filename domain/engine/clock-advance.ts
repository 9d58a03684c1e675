// The active-second clock. While riding or in ERG Off, monotonic time is cut into whole active
// seconds on a grid anchored at `activeTimeAnchorMs - activeMsIntoSecond`. An advance to N closes
// every second that ends by N, attaching to each the latest trainer and heart-rate reading that
// arrived inside it, and stops early at one of two deadlines:
//
//   D1  trainer silence: last evidence of life + TRAINER_SILENCE_PAUSE_MS (never without a trainer)
//   D2  a confirmed ERG re-entry's countdown end (ERG Off only)
//
// At D1 the ride pauses into reconnecting; at D2 ERG comes back on and the advance goes on riding.
// When both fall on one instant, silence wins.
import { TARGET_KEEPALIVE_SECONDS, TRAINER_SILENCE_PAUSE_MS } from "./constants";
import type {
  EngineEffect,
  EngineState,
  EngineTransition,
  JournalSampleEffect,
  MetricsSampleEffect,
  PendingHrSample,
  PendingTrainerSample,
} from "./engine-types";
import { isScoredTick, skippedSeconds, targetWattsForTick, totalWorkoutSeconds } from "./queries";
import {
  accepted,
  ended,
  intent,
  journal,
  journalPercent,
  setTargetPower,
  targetChanged,
  withFields,
} from "./transitions";

const EMPTY: readonly never[] = Object.freeze([]);

/** The latest receipt inside [start, end), the first of equals; undefined when none. */
function latestWithin<T extends { readonly receiptMonotonicMs: number }>(
  samples: readonly T[],
  start: number,
  end: number,
): T | undefined {
  let chosen: T | undefined;
  for (const sample of samples) {
    const at = sample.receiptMonotonicMs;
    if (at >= start && at < end && (chosen === undefined || at > chosen.receiptMonotonicMs)) {
      chosen = sample;
    }
  }
  return chosen;
}

function receivedFrom<T extends { readonly receiptMonotonicMs: number }>(
  samples: readonly T[],
  end: number,
): readonly T[] {
  if (samples.length === 0) return samples;
  let keep = 0;
  for (const sample of samples) if (sample.receiptMonotonicMs >= end) keep++;
  if (keep === samples.length) return samples;
  if (keep === 0) return EMPTY;
  return Object.freeze(samples.filter((sample) => sample.receiptMonotonicMs >= end));
}

function sampleEffects(
  tick: number,
  ordinal: number,
  trainer: PendingTrainerSample | undefined,
  hr: PendingHrSample | undefined,
  targetWatts: number,
  intensityPercent: number,
  ergOn: boolean,
): [JournalSampleEffect, MetricsSampleEffect] {
  const sample: Record<string, unknown> = { kind: "journalSample", workoutTick: tick };
  sample.activeSecondOrdinal = ordinal;
  const metrics: Record<string, unknown> = { kind: "metricsSample" };
  if (trainer?.powerWatts !== undefined) {
    sample.powerWatts = metrics.powerWatts = trainer.powerWatts;
  }
  if (trainer?.cadenceRpm !== undefined) {
    sample.cadenceRpm = metrics.cadenceRpm = trainer.cadenceRpm;
  }
  if (hr !== undefined) sample.heartRateBpm = metrics.heartRateBpm = hr.heartRateBpm;
  if (trainer !== undefined) sample.receiptMonotonicMs = trainer.receiptMonotonicMs;
  sample.targetWatts = targetWatts;
  sample.intensityPercent = intensityPercent;
  sample.ergOn = ergOn;
  return [
    Object.freeze(sample) as unknown as JournalSampleEffect,
    Object.freeze(metrics) as unknown as MetricsSampleEffect,
  ];
}

/** Runs the clock of a riding or ERG Off state up to `now`, appending to `effects`. */
export function advanceClock(
  state: EngineState,
  now: number,
  effects: EngineEffect[],
): EngineTransition {
  const planSeconds = totalWorkoutSeconds(state.content);
  const skipped = skippedSeconds(state.skips);
  const withTrainer = !state.trainerless;
  let phase = state.phase;
  let anchor = state.activeTimeAnchorMs ?? now;
  let into = state.activeMsIntoSecond;
  let seconds = state.activeWorkoutSeconds;
  const evidence = state.lastTrainerEvidenceMs ?? anchor;
  let countdown = state.countdownEndsAtMs;
  let trainerSamples = state.pendingTrainerSamples;
  let hrSamples = state.pendingHrSamples;
  let lastTarget = state.lastTargetWatts;
  let eligible = state.assessmentEligible;
  let lock = state.lockedIntensityPercent;

  for (;;) {
    const silenceAt = withTrainer ? evidence + TRAINER_SILENCE_PAUSE_MS : Infinity;
    const landingAt = phase === "erg-off" && countdown !== null ? countdown : Infinity;
    // A stored state may carry evidence older than its anchor; time never runs back from the anchor.
    const stop = Math.max(anchor, Math.min(now, silenceAt, landingAt));
    const silent = silenceAt <= stop;
    // The test and the remainder below are one expression, so rounding of fractional times can
    // never leave a whole second counted as a fraction; a second never ends past the stop.
    while (into + (stop - anchor) >= 1000) {
      const end = Math.min(anchor + (1000 - into), stop);
      const tick = seconds + skipped;
      const trainer = latestWithin(trainerSamples, end - 1000, end);
      trainerSamples = receivedFrom(trainerSamples, end);
      const hr = latestWithin(hrSamples, end - 1000, end);
      hrSamples = receivedFrom(hrSamples, end);
      const inside = isScoredTick(state, tick);
      const wasInside = tick > 0 && isScoredTick(state, tick - 1);
      if (inside && !wasInside) {
        lock = state.intensityPercent;
        effects.push(journalPercent("intensity-lock-engaged", lock));
      } else if (!inside && wasInside) {
        effects.push(journalPercent("intensity-lock-released", lock ?? state.intensityPercent));
        lock = null;
      }
      if (inside && phase === "erg-off") eligible = false;
      const samples = sampleEffects(
        tick,
        seconds,
        trainer,
        hr,
        targetWattsForTick(state, tick),
        inside ? 100 : state.intensityPercent,
        phase === "riding" && withTrainer,
      );
      effects.push(samples[0], samples[1]);
      anchor = end;
      into = 0;
      seconds += 1;
      if (seconds + skipped >= planSeconds) {
        if (lock !== null) effects.push(journalPercent("intensity-lock-released", lock));
        const outcome = skipped === 0 ? "completed" : "ended_early";
        effects.push(intent("stop"), ended(outcome));
        return accepted(
          withFields(state, {
            phase: "finalized",
            outcome,
            activeWorkoutSeconds: seconds,
            activeTimeAnchorMs: null,
            activeMsIntoSecond: 0,
            pendingTrainerSamples: EMPTY,
            pendingHrSamples: EMPTY,
            pendingConfirmation: null,
            countdownEndsAtMs: null,
            lastTargetWatts: lastTarget,
            lastTrainerEvidenceMs: evidence,
            assessmentEligible: eligible,
            lockedIntensityPercent: null,
            lastMonotonicMs: now,
          }),
          effects,
        );
      }
      if (phase === "riding" && state.controlGranted && !silent) {
        const next = targetWattsForTick(state, seconds + skipped);
        if (next !== lastTarget) {
          effects.push(setTargetPower(next), targetChanged(next));
          lastTarget = next;
        } else if (seconds % TARGET_KEEPALIVE_SECONDS === 0) {
          effects.push(setTargetPower(next));
        }
      }
    }
    into += stop - anchor;
    anchor = stop;
    if (silent) {
      effects.push(journal("reconnect-started"), intent("pause"));
      return accepted(
        withFields(state, {
          phase: "reconnecting",
          activeWorkoutSeconds: seconds,
          activeTimeAnchorMs: null,
          activeMsIntoSecond: into,
          pendingTrainerSamples: EMPTY,
          pendingHrSamples: EMPTY,
          pendingConfirmation: null,
          countdownEndsAtMs: null,
          controlGranted: false,
          lastTargetWatts: lastTarget,
          lastTrainerEvidenceMs: null,
          assessmentEligible: eligible && !isScoredTick(state, seconds),
          lockedIntensityPercent: lock,
          lastMonotonicMs: now,
        }),
        effects,
      );
    }
    if (landingAt > stop) break;
    phase = "riding";
    countdown = null;
    effects.push(journal("erg-on"));
    if (state.controlGranted) {
      const next = targetWattsForTick(state, seconds + skipped);
      effects.push(intent("start-resume"), setTargetPower(next));
      if (next !== lastTarget) effects.push(targetChanged(next));
      lastTarget = next;
    }
  }
  return accepted(
    withFields(state, {
      phase,
      activeWorkoutSeconds: seconds,
      activeTimeAnchorMs: anchor,
      activeMsIntoSecond: into,
      countdownEndsAtMs: countdown,
      pendingTrainerSamples: trainerSamples,
      pendingHrSamples: hrSamples,
      lastTargetWatts: lastTarget,
      lastTrainerEvidenceMs: evidence,
      assessmentEligible: eligible,
      lockedIntensityPercent: lock,
      lastMonotonicMs: now,
    }),
    effects,
  );
}
