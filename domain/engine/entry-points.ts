// The engine's named entry points beside the transition function: the application's start after
// the pre-ride countdown, withdrawing a re-entry, and the recording status of a state.
import { applyEngineEvent, backwardsTime } from "./apply-engine-event";
import type { EngineState, EngineTransition } from "./engine-types";
import { enterRiding } from "./riding-entry";
import { journal, rejected, withFields, withoutTrainerIntents } from "./transitions";

/**
 * Starts a ride whose countdown the pre-ride screen has already shown, with control obtained
 * beforehand: the engine's own countdown and its control request are skipped.
 */
export function startAfterPreflightCountdown(
  state: EngineState,
  monotonicMs: number,
): EngineTransition {
  const started = applyEngineEvent(state, { kind: "start", monotonicMs });
  if (started.rejection !== undefined) return started;
  const riding = enterRiding(started.state, monotonicMs, monotonicMs, [
    journal("ride-started"),
    journal("countdown-finished"),
  ]);
  return state.trainerless ? withoutTrainerIntents(riding) : riding;
}

export function cancelPendingReentry(state: EngineState, monotonicMs: number): EngineTransition {
  if (
    state.phase !== "erg-off" &&
    state.phase !== "manual-pause" &&
    state.phase !== "reconnecting"
  ) {
    return rejected(state, "illegal-phase", "only a paused or ERG-Off re-entry can be cancelled");
  }
  const refusedTime = backwardsTime(state, monotonicMs);
  if (refusedTime !== null) return refusedTime;
  return applyEngineEvent(
    withFields(state, { pendingConfirmation: null, countdownEndsAtMs: null }),
    { kind: "advanceTo", monotonicMs },
  );
}

export function recordingStatusOf(state: EngineState): "finalizing" | "recording" {
  return state.phase === "finalized" ? "finalizing" : "recording";
}
