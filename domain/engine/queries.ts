// What the controller, cockpit and guards ask of a state: plan length, position, effective
// intensity and the target the trainer should hold now.
import { totalDurationSeconds, type RideContent } from "../content/ride-content";
import { targetWattsAt } from "../content/targets";
import type { EngineSkip, EngineState } from "./engine-types";

export function totalWorkoutSeconds(content: RideContent): number {
  return totalDurationSeconds(content);
}

export function skippedSeconds(skips: readonly EngineSkip[]): number {
  let total = 0;
  for (const skip of skips) total += skip.toTick - skip.fromTick;
  return total;
}

/** The plan second ridden next. */
export function workoutTickOf(state: EngineState): number {
  return state.activeWorkoutSeconds + skippedSeconds(state.skips);
}

type AssessmentView = Pick<EngineState, "assessment" | "content">;

export function isScoredTick(state: AssessmentView, tick: number): boolean {
  const protocol = state.content.ftpAssessmentProtocol;
  return (
    state.assessment &&
    protocol !== undefined &&
    tick >= protocol.scoredIntervalStartTick &&
    tick < protocol.scoredIntervalEndTick
  );
}

export function effectiveIntensityPercent(state: EngineState, tick: number): number {
  return isScoredTick(state, tick) ? 100 : state.intensityPercent;
}

/** The plan's target at a tick (the last second past the end) at that tick's intensity. */
export function targetWattsForTick(state: EngineState, tick: number): number {
  const at = Math.min(tick, totalWorkoutSeconds(state.content));
  return targetWattsAt(state.content, at, {
    ftpWatts: state.ftpWatts,
    intensityPercent: effectiveIntensityPercent(state, at),
  });
}

export function currentTargetWatts(state: EngineState): number {
  return targetWattsForTick(state, workoutTickOf(state));
}

/** Measured by active seconds; assessment rides cannot jump, so this is also the position. */
export function isInsideScoredInterval(state: EngineState): boolean {
  return isScoredTick(state, state.activeWorkoutSeconds);
}
