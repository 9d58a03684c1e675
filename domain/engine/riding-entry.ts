// Entering riding at the end of a countdown (start, resume) or straight after the pre-ride
// countdown: the clock is anchored at the countdown's end, the trainer gets a fresh silence
// window from that moment, and a trainer under control is started on the current target.
import type { EngineEffect, EngineState, EngineTransition } from "./engine-types";
import { advanceClock } from "./clock-advance";
import { currentTargetWatts } from "./queries";
import { intent, setTargetPower, targetChanged, withFields } from "./transitions";

export function enterRiding(
  state: EngineState,
  anchorMs: number,
  nowMs: number,
  effects: EngineEffect[],
): EngineTransition {
  let riding = withFields(state, {
    phase: "riding",
    countdownEndsAtMs: null,
    pendingConfirmation: null,
    activeTimeAnchorMs: anchorMs,
    lastTrainerEvidenceMs: anchorMs,
  });
  if (riding.controlGranted) {
    const watts = currentTargetWatts(riding);
    effects.push(intent("start-resume"), setTargetPower(watts));
    if (watts !== state.lastTargetWatts) {
      effects.push(targetChanged(watts));
      riding = withFields(riding, { lastTargetWatts: watts });
    }
  }
  return advanceClock(riding, nowMs, effects);
}
