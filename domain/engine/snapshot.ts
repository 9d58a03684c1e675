// ENGINE SNAPSHOT: the stored form of an engine state, written as the recording header's initial
// snapshot and as every checkpoint, and read back after a crash. A plain JSON object whose keys
// come in this order (journal bytes depend on it):
//
//   snapshotSchemaVersion   1
//   phase, outcome
//   content                 the ride content in its wire form
//   ftpWatts, assessment
//   trainerless             only when true
//   startedAtWallMs, activeWorkoutSeconds
//   skips                   only when not empty
//   lastMonotonicMs, activeTimeAnchorMs, activeMsIntoSecond, intensityPercent,
//   pendingConfirmation, countdownEndsAtMs, connectionGeneration, trainerConnected,
//   controlGranted, hrConnected, lastTrainerEvidenceMs,
//   pendingTrainerSamples   each {receiptMonotonicMs, powerWatts?, cadenceRpm?}
//   pendingHrSamples        each {receiptMonotonicMs, heartRateBpm}
//   lastTargetWatts, assessmentEligible, lockedIntensityPercent
//
// Monotonic times in it belong to the process that wrote it; recovery forgets them.
import { toWireRideContent, type RideContent } from "../content/ride-content";
import type { RideOutcome } from "../records/value-lists";
import { ENGINE_SNAPSHOT_SCHEMA_VERSION, type EnginePhase } from "./constants";
import type {
  EngineSkip,
  EngineState,
  PendingConfirmation,
  PendingHrSample,
  PendingTrainerSample,
} from "./engine-types";

export interface EngineSnapshot {
  readonly snapshotSchemaVersion: number;
  readonly phase: EnginePhase;
  readonly outcome: RideOutcome | null;
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly trainerless?: true;
  readonly startedAtWallMs: number;
  readonly activeWorkoutSeconds: number;
  readonly skips?: readonly EngineSkip[];
  readonly lastMonotonicMs: number;
  readonly activeTimeAnchorMs: number | null;
  readonly activeMsIntoSecond: number;
  readonly intensityPercent: number;
  readonly pendingConfirmation: PendingConfirmation | null;
  readonly countdownEndsAtMs: number | null;
  readonly connectionGeneration: number;
  readonly trainerConnected: boolean;
  readonly controlGranted: boolean;
  readonly hrConnected: boolean;
  readonly lastTrainerEvidenceMs: number | null;
  readonly pendingTrainerSamples: readonly PendingTrainerSample[];
  readonly pendingHrSamples: readonly PendingHrSample[];
  readonly lastTargetWatts: number | null;
  readonly assessmentEligible: boolean;
  readonly lockedIntensityPercent: number | null;
}

const trainerSampleOf = (sample: PendingTrainerSample): PendingTrainerSample => ({
  receiptMonotonicMs: sample.receiptMonotonicMs,
  ...(sample.powerWatts !== undefined && { powerWatts: sample.powerWatts }),
  ...(sample.cadenceRpm !== undefined && { cadenceRpm: sample.cadenceRpm }),
});

export function serializeEngineSnapshot(state: EngineState): EngineSnapshot {
  return {
    snapshotSchemaVersion: ENGINE_SNAPSHOT_SCHEMA_VERSION,
    phase: state.phase,
    outcome: state.outcome,
    content: toWireRideContent(state.content),
    ftpWatts: state.ftpWatts,
    assessment: state.assessment,
    ...(state.trainerless && { trainerless: true as const }),
    startedAtWallMs: state.startedAtWallMs,
    activeWorkoutSeconds: state.activeWorkoutSeconds,
    ...(state.skips.length > 0 && {
      skips: state.skips.map((skip) => ({ fromTick: skip.fromTick, toTick: skip.toTick })),
    }),
    lastMonotonicMs: state.lastMonotonicMs,
    activeTimeAnchorMs: state.activeTimeAnchorMs,
    activeMsIntoSecond: state.activeMsIntoSecond,
    intensityPercent: state.intensityPercent,
    pendingConfirmation: state.pendingConfirmation,
    countdownEndsAtMs: state.countdownEndsAtMs,
    connectionGeneration: state.connectionGeneration,
    trainerConnected: state.trainerConnected,
    controlGranted: state.controlGranted,
    hrConnected: state.hrConnected,
    lastTrainerEvidenceMs: state.lastTrainerEvidenceMs,
    pendingTrainerSamples: state.pendingTrainerSamples.map(trainerSampleOf),
    pendingHrSamples: state.pendingHrSamples.map((sample) => ({
      receiptMonotonicMs: sample.receiptMonotonicMs,
      heartRateBpm: sample.heartRateBpm,
    })),
    lastTargetWatts: state.lastTargetWatts,
    assessmentEligible: state.assessmentEligible,
    lockedIntensityPercent: state.lockedIntensityPercent,
  };
}
