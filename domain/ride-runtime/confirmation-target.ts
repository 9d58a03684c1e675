// The target a resume or ERG re-entry confirmation must quote.
import type { EngineState } from "../engine/engine-types";
import { currentTargetWatts, targetWattsForTick, workoutTickOf } from "../engine/queries";

/** The position keeps moving through the 3,000 ms ERG re-entry countdown; a paused one does not. */
export const ERG_REENTRY_LOOKAHEAD_TICKS = 3;

export function confirmationTargetWatts(state: EngineState): number {
  if (state.phase === "erg-off") {
    return targetWattsForTick(state, workoutTickOf(state) + ERG_REENTRY_LOOKAHEAD_TICKS);
  }
  return currentTargetWatts(state);
}
