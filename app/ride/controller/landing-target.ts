// The target a re-entry really landed on. The landing happens at the countdown's end, but the
// transition that carries it is applied at the next advance, up to a clock step later; by then
// the position may have moved a second on, so the new state's own target is not what was quoted.
import type { EngineState, EngineTransition } from "../../../domain/engine";
import { targetWattsForTick } from "../../../domain/engine/queries";
import { workoutTickOf } from "../../../domain/engine";

export function landingTargetWatts(transition: EngineTransition, previous: EngineState): number {
  // Entering riding sets the target before the clock moves on.
  for (const effect of transition.effects) {
    if (effect.kind === "trainerIntent" && effect.intent === "set-target-power") {
      return effect.targetWatts;
    }
  }
  // Without control nothing is set; a paused position has not moved during the countdown.
  return targetWattsForTick(transition.state, workoutTickOf(previous));
}
