// Bringing a stored state back in a new process. Everything that belonged to the old process (its
// monotonic clock, trainer connection, countdowns, buffered readings, last target) is forgotten;
// an unfinished ride comes back paused, a ride whose position reached the plan's end is finalized.
import type { RideOutcome } from "../records/value-lists";
import { ok, type ValidationResult } from "../validation/result";
import type { EngineEffect, EngineState } from "./engine-types";
import { isInsideScoredInterval, totalWorkoutSeconds, workoutTickOf } from "./queries";
import { restoreEngineSnapshot } from "./restore-snapshot";
import { ended, journal, journalPercent, NO_EFFECTS, withFields } from "./transitions";

export interface RecoveredEngine {
  readonly state: EngineState;
  readonly effects: readonly EngineEffect[];
}

const RECOVERY_RESET: Partial<EngineState> = Object.freeze({
  lastMonotonicMs: 0,
  activeTimeAnchorMs: null,
  countdownEndsAtMs: null,
  pendingConfirmation: null,
  pendingTrainerSamples: Object.freeze([]),
  pendingHrSamples: Object.freeze([]),
  lastTrainerEvidenceMs: null,
  lastTargetWatts: null,
  connectionGeneration: 0,
  trainerConnected: false,
  controlGranted: false,
  hrConnected: false,
});

function recovered(
  state: EngineState,
  effects: readonly EngineEffect[],
): ValidationResult<RecoveredEngine> {
  return ok(
    Object.freeze({ state, effects: effects.length === 0 ? NO_EFFECTS : Object.freeze(effects) }),
  );
}

export function recoverEngineFromSnapshot(value: unknown): ValidationResult<RecoveredEngine> {
  const restored = restoreEngineSnapshot(value);
  if (!restored.ok) return restored;
  const state = restored.value;
  if (state.phase === "finalized" || state.phase === "discarded") return recovered(state, []);
  if (workoutTickOf(state) >= totalWorkoutSeconds(state.content)) {
    const outcome: RideOutcome = state.skips.length === 0 ? "completed" : "ended_early";
    const locked = state.lockedIntensityPercent;
    return recovered(
      withFields(state, {
        ...RECOVERY_RESET,
        phase: "finalized",
        outcome,
        activeMsIntoSecond: 0,
        lockedIntensityPercent: null,
      }),
      [
        ...(locked === null ? [] : [journalPercent("intensity-lock-released", locked)]),
        ended(outcome),
      ],
    );
  }
  // A ride stopped inside the scored interval of an assessment cannot give an FTP result.
  const assessmentEligible = state.assessmentEligible && !isInsideScoredInterval(state);
  if (state.phase === "preflight") {
    return recovered(withFields(state, { ...RECOVERY_RESET, assessmentEligible }), []);
  }
  return recovered(
    withFields(state, { ...RECOVERY_RESET, phase: "manual-pause", assessmentEligible }),
    [journal("resumed-from-snapshot")],
  );
}

/**
 * For a ride checkpointed while the end question was open, whose journal holds only the rider's
 * ended-early answer after the checkpoint.
 */
export function recoverEndedEngineFromSnapshot(
  value: unknown,
  outcome: RideOutcome,
): ValidationResult<RecoveredEngine> {
  const restored = restoreEngineSnapshot(value);
  if (
    restored.ok &&
    restored.value.phase === "ending" &&
    outcome === "ended_early" &&
    restored.value.activeWorkoutSeconds > 0
  ) {
    return recovered(
      withFields(restored.value, {
        ...RECOVERY_RESET,
        phase: "finalized",
        outcome: "ended_early",
        lockedIntensityPercent: null,
      }),
      [],
    );
  }
  return recoverEngineFromSnapshot(value);
}
