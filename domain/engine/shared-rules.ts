// Rules several transitions share: who can ride, when a ride is live, what leaving active riding
// clears, and re-sending the target after the position or intensity moved.
import type { EngineEffect, EngineState, EngineTransition } from "./engine-types";
import { currentTargetWatts, isInsideScoredInterval } from "./queries";
import { accepted, setTargetPower, targetChanged, withFields } from "./transitions";

export function canRide(state: EngineState): boolean {
  return state.trainerless || (state.trainerConnected && state.controlGranted);
}

/** Reconnecting is not live even while a resume countdown runs there. */
export function isLive(state: EngineState): boolean {
  switch (state.phase) {
    case "countdown":
    case "riding":
    case "erg-off":
      return true;
    case "manual-pause":
      return state.countdownEndsAtMs !== null;
    default:
      return false;
  }
}

/** Leaving active riding inside the scored interval ends the ride's claim to an FTP result. */
export function eligibilityAfterLeaving(state: EngineState): boolean {
  return state.assessmentEligible && !isInsideScoredInterval(state);
}

/** The unfinished second's milliseconds stay, so it resumes where it stopped. */
export const LEAVE_ACTIVE: Partial<EngineState> = Object.freeze({
  activeTimeAnchorMs: null,
  pendingTrainerSamples: Object.freeze([]),
  pendingHrSamples: Object.freeze([]),
  pendingConfirmation: null,
  countdownEndsAtMs: null,
});

export function enterReconnecting(
  state: EngineState,
  changes: Partial<EngineState>,
  effects: readonly EngineEffect[],
): EngineTransition {
  return accepted(
    withFields(state, {
      ...changes,
      ...LEAVE_ACTIVE,
      phase: "reconnecting",
      assessmentEligible: eligibilityAfterLeaving(state),
    }),
    effects,
  );
}

/** After an intensity change or a jump: only a riding ride with control hears the new target. */
export function retarget(state: EngineState, effects: EngineEffect[]): EngineState {
  if (state.phase !== "riding" || !state.controlGranted) return state;
  const watts = currentTargetWatts(state);
  effects.push(setTargetPower(watts));
  if (watts !== state.lastTargetWatts) effects.push(targetChanged(watts));
  return watts === state.lastTargetWatts ? state : withFields(state, { lastTargetWatts: watts });
}
