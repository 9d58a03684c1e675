// Moving the position: skips and seeks forward record the plan seconds jumped over; rewinds and
// seeks back give back the skips behind the new position and lower the active-second ordinal, so
// the seconds from there are ridden (and journalled) again.
import { workoutSteps } from "../content/steps";
import { REWIND_LEAD_SECONDS } from "./constants";
import type { EngineEffect, EngineSkip, EngineState, EngineTransition } from "./engine-types";
import { retarget } from "./shared-rules";
import { skippedSeconds, totalWorkoutSeconds, workoutTickOf } from "./queries";
import { accepted, jumped, rejected, withFields } from "./transitions";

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

export function seekTo(state: EngineState, tick: unknown): EngineTransition {
  if (
    typeof tick !== "number" ||
    !Number.isInteger(tick) ||
    tick < 0 ||
    tick >= totalWorkoutSeconds(state.content) ||
    tick === workoutTickOf(state)
  ) {
    return rejected(state, "out-of-range", "a seek lands on another whole second inside the plan");
  }
  return jumpTo(state, tick);
}

export function skipInterval(state: EngineState): EngineTransition {
  const position = workoutTickOf(state);
  const step = workoutSteps(state.content).find((candidate) => candidate.startTick > position);
  if (step === undefined) return rejected(state, "out-of-range", "there is no next interval");
  return jumpTo(state, step.startTick);
}

export function rewindInterval(state: EngineState): EngineTransition {
  const position = workoutTickOf(state);
  if (position === 0) return rejected(state, "out-of-range", "the ride is at its first second");
  let destination = 0;
  for (const step of workoutSteps(state.content)) {
    if (step.startTick + REWIND_LEAD_SECONDS <= position) destination = step.startTick;
  }
  return jumpTo(state, destination);
}
