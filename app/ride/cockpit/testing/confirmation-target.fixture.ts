// A stand-in for the trainer commands' confirmation rule, installed by the cockpit tests: in ERG
// Off the target three seconds ahead, otherwise the current target.
import {
  currentTargetWatts,
  effectiveIntensityPercent,
  totalWorkoutSeconds,
  workoutTickOf,
} from "../../../../domain/engine";
import { targetWattsAt } from "../../../../domain/content/targets";
import type { ConfirmationTargetRule } from "../confirmation-target";

export const confirmationTargetForTests: ConfirmationTargetRule = (engine) => {
  if (engine.phase !== "erg-off") return currentTargetWatts(engine);
  const ahead = Math.min(workoutTickOf(engine) + 3, totalWorkoutSeconds(engine.content));
  return targetWattsAt(engine.content, ahead, {
    ftpWatts: engine.ftpWatts,
    intensityPercent: effectiveIntensityPercent(engine, ahead),
  });
};
