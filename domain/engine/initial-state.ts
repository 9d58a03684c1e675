// Building a ride's first state, in preflight, from its content, FTP and start time.
import type { RideContent } from "../content/ride-content";
import { err, issue, ok, type Issue, type ValidationResult } from "../validation/result";
import { ENGINE_SNAPSHOT_SCHEMA_VERSION } from "./constants";
import type { EngineState } from "./engine-types";

export interface InitialEngineInput {
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly trainerless?: boolean;
  readonly startedAtWallMs: number;
  readonly snapshotSchemaVersion: number;
}

const EMPTY: readonly never[] = Object.freeze([]);

export const ASSESSMENT_MISMATCH =
  "expected assessment to match the content ftpAssessmentProtocol presence";

export function createInitialEngineState(input: InitialEngineInput): ValidationResult<EngineState> {
  const issues: Issue[] = [];
  const trainerless = input.trainerless === true;
  if (input.snapshotSchemaVersion !== ENGINE_SNAPSHOT_SCHEMA_VERSION) {
    issues.push(
      issue("$.snapshotSchemaVersion", "unknown-version", "expected snapshot schema version 1"),
    );
  }
  if (!Number.isFinite(input.ftpWatts) || input.ftpWatts <= 0) {
    issues.push(issue("$.ftpWatts", "range", "expected positive ftp watts"));
  }
  if (!Number.isFinite(input.startedAtWallMs) || input.startedAtWallMs < 0) {
    issues.push(issue("$.startedAtWallMs", "range", "expected a non-negative wall clock start"));
  }
  if (input.assessment !== (input.content.ftpAssessmentProtocol !== undefined)) {
    issues.push(issue("$.assessment", "range", ASSESSMENT_MISMATCH));
  }
  if (trainerless && input.assessment) {
    issues.push(issue("$.trainerless", "range", "an FTP assessment needs a trainer"));
  }
  if (issues.length > 0) return err(issues);
  const state: EngineState = {
    phase: "preflight",
    outcome: null,
    content: input.content,
    ftpWatts: input.ftpWatts,
    assessment: input.assessment,
    trainerless,
    startedAtWallMs: input.startedAtWallMs,
    activeWorkoutSeconds: 0,
    skips: EMPTY,
    lastMonotonicMs: 0,
    activeTimeAnchorMs: null,
    activeMsIntoSecond: 0,
    intensityPercent: 100,
    pendingConfirmation: null,
    countdownEndsAtMs: null,
    connectionGeneration: 0,
    trainerConnected: false,
    controlGranted: false,
    hrConnected: false,
    lastTrainerEvidenceMs: null,
    pendingTrainerSamples: EMPTY,
    pendingHrSamples: EMPTY,
    lastTargetWatts: null,
    assessmentEligible: input.assessment,
    lockedIntensityPercent: null,
  };
  return ok(Object.freeze(state));
}
