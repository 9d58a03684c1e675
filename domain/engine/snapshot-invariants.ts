// The rules that tie an engine state's fields together. Every state the engine builds keeps them;
// a stored snapshot that breaks any is refused on restore, each broken rule reported once.
import { issue, type Issue } from "../validation/result";
import type { EngineState } from "./engine-types";
import { ASSESSMENT_MISMATCH } from "./initial-state";
import { skippedSeconds, totalWorkoutSeconds } from "./queries";

const range = (path: string, message: string) => issue(path, "range", message);

function skipsAreSound(state: EngineState, planSeconds: number): boolean {
  const { skips } = state;
  if (state.assessment) return false;
  let previousEnd = 0;
  for (const skip of skips) {
    if (skip.fromTick < previousEnd || skip.toTick - skip.fromTick <= 0) return false;
    previousEnd = skip.toTick;
  }
  const position = state.activeWorkoutSeconds + skippedSeconds(skips);
  return previousEnd < planSeconds && position >= previousEnd && position <= planSeconds;
}

export function snapshotInvariantIssues(state: EngineState): Issue[] {
  const issues: Issue[] = [];
  const planSeconds = totalWorkoutSeconds(state.content);
  const { phase, outcome, countdownEndsAtMs: countdown, pendingConfirmation: pending } = state;
  const active = phase === "riding" || phase === "erg-off";
  const seconds = state.activeWorkoutSeconds;
  if ((phase === "finalized") !== (outcome !== null)) {
    issues.push(range("$.outcome", "expected an outcome exactly when finalized"));
  }
  if (active !== (state.activeTimeAnchorMs !== null)) {
    issues.push(
      range("$.activeTimeAnchorMs", "expected an active-time anchor exactly in riding or erg-off"),
    );
  }
  if (phase === "countdown" && countdown === null) {
    issues.push(
      range("$.countdownEndsAtMs", "expected a countdown deadline in the countdown phase"),
    );
  }
  if (
    countdown !== null &&
    phase !== "countdown" &&
    phase !== "manual-pause" &&
    phase !== "reconnecting" &&
    phase !== "erg-off"
  ) {
    issues.push(range("$.countdownEndsAtMs", "unexpected countdown deadline for this phase"));
  }
  if (state.controlGranted && !state.trainerConnected) {
    issues.push(range("$.controlGranted", "control cannot be granted without a connected trainer"));
  }
  if (active && !state.controlGranted && !state.trainerless) {
    issues.push(range("$.controlGranted", "riding and erg-off imply granted trainer control"));
  }
  if (outcome === "completed" && seconds < planSeconds) {
    issues.push(range("$.outcome", "a completed outcome requires the full planned duration"));
  }
  if (outcome === "ended_early" && seconds === 0) {
    issues.push(range("$.outcome", "a zero-execution save is a discard, not a Ride"));
  }
  if (outcome === "ended_early" && seconds >= planSeconds) {
    issues.push(
      range("$.outcome", "an ended-early outcome requires less than the planned duration"),
    );
  }
  if (pending === "resume" && countdown !== null) {
    issues.push(
      range(
        "$.pendingConfirmation",
        "a pending resume confirmation cannot coexist with a countdown deadline",
      ),
    );
  }
  if (pending === "erg-on" && countdown !== null) {
    issues.push(
      range(
        "$.pendingConfirmation",
        "a pending ERG re-entry confirmation cannot coexist with a countdown deadline",
      ),
    );
  }
  if (pending === "resume" && phase !== "manual-pause" && phase !== "reconnecting") {
    issues.push(
      range(
        "$.pendingConfirmation",
        "a 'resume' confirmation only exists in manual-pause or reconnecting",
      ),
    );
  }
  if (pending === "erg-on" && phase !== "erg-off") {
    issues.push(range("$.pendingConfirmation", "an 'erg-on' confirmation only exists in erg-off"));
  }
  if (state.assessment !== (state.content.ftpAssessmentProtocol !== undefined)) {
    issues.push(range("$.assessment", ASSESSMENT_MISMATCH));
  }
  if (
    state.trainerless &&
    (state.assessment || state.trainerConnected || phase === "erg-off" || phase === "reconnecting")
  ) {
    issues.push(
      range(
        "$.trainerless",
        "expected a trainerless ride without a link, ERG Off or an assessment",
      ),
    );
  }
  if (state.assessmentEligible && !state.assessment) {
    issues.push(range("$.assessmentEligible", "expected eligibility only on assessment rides"));
  }
  if (state.skips.length > 0 && !skipsAreSound(state, planSeconds)) {
    issues.push(
      range("$.skips", "expected ordered skips the position passed inside a non-assessment plan"),
    );
  }
  if (seconds > planSeconds) {
    issues.push(
      range("$.activeWorkoutSeconds", "expected active seconds within the planned duration"),
    );
  }
  if (phase === "preflight" && seconds > 0) {
    issues.push(range("$.activeWorkoutSeconds", "expected zero active seconds before start"));
  }
  return issues;
}
