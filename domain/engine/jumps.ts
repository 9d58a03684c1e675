// Moving the position: skips and seeks forward record the plan seconds jumped over; rewinds and
// seeks back give back the skips behind the new position and lower the active-second ordinal, so
// the seconds from there are ridden (and journalled) again.
import { workoutSteps } from "../content/steps";
import { REWIND_LEAD_SECONDS } from "./constants";
import type {
  EngineEffect,
  EngineRejection,
  EngineSkip,
  EngineState,
  EngineTransition,
} from "./engine-types";
import { retarget } from "./shared-rules";
import { skippedSeconds, totalWorkoutSeconds, workoutTickOf } from "./queries";
import { accepted, jumped, withFields } from "./transitions";

export function jumpTo(state: EngineState, destination: number): EngineTransition {
  const position = workoutTickOf(state);
  let next: EngineState;
  if (destination > position) {
    const skip: EngineSkip = Object.freeze({ fromTick: position, toTick: destination });
    next = withFields(state, { skips: Object.freeze([...state.skips, skip]) });
  } else {
    const kept: EngineSkip[] = [];
    for (const skip of state.skips) {
      if (skip.toTick <= destination) kept.push(skip);
      else if (skip.fromTick < destination) {
        kept.push(Object.freeze({ fromTick: skip.fromTick, toTick: destination }));
      }
    }
    next = withFields(state, {
      skips: Object.freeze(kept),
      activeWorkoutSeconds: destination - skippedSeconds(kept),
    });
  }
  const effects: EngineEffect[] = [jumped(next.activeWorkoutSeconds)];
  return accepted(retarget(next, effects), effects);
}

/** Where a jump lands, or why it cannot: planning builds no state, so a reader that only asks
 *  whether a jump is open pays for no transition. */
export type JumpPlan = { readonly destination: number } | { readonly rejection: EngineRejection };

export const refusedJump = (code: EngineRejection["code"], message: string): JumpPlan =>
  Object.freeze({ rejection: Object.freeze({ code, message }) });

export function planSeek(state: EngineState, tick: unknown): JumpPlan {
  if (
    typeof tick !== "number" ||
    !Number.isInteger(tick) ||
    tick < 0 ||
    tick >= totalWorkoutSeconds(state.content) ||
    tick === workoutTickOf(state)
  ) {
    return refusedJump("out-of-range", "a seek lands on another whole second inside the plan");
  }
  return { destination: tick };
}

export function planSkipInterval(state: EngineState): JumpPlan {
  const position = workoutTickOf(state);
  const step = workoutSteps(state.content).find((candidate) => candidate.startTick > position);
  if (step === undefined) return refusedJump("out-of-range", "there is no next interval");
  return { destination: step.startTick };
}

export function planRewindInterval(state: EngineState): JumpPlan {
  const position = workoutTickOf(state);
  if (position === 0) return refusedJump("out-of-range", "the ride is at its first second");
  let destination = 0;
  for (const step of workoutSteps(state.content)) {
    if (step.startTick + REWIND_LEAD_SECONDS <= position) destination = step.startTick;
  }
  return { destination };
}
