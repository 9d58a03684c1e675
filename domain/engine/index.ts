// Public names of the training engine.
export {
  ENGINE_COUNTDOWN_MS,
  TRAINER_SILENCE_PAUSE_MS,
  INTENSITY_MIN_PERCENT,
  INTENSITY_MAX_PERCENT,
  INTENSITY_STEP_PERCENT,
  TARGET_KEEPALIVE_SECONDS,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  ENGINE_PHASES,
  ENGINE_END_CHOICES,
  ENGINE_REJECTION_CODES,
  ENGINE_BOOKKEEPING_EVENTS,
  ENGINE_TRAINER_INTENTS,
  ENGINE_JOURNAL_EVENTS,
  type EnginePhase,
  type EngineEndChoice,
  type EngineRejectionCode,
  type EngineTrainerIntent,
  type EngineJournalEventName,
  type EngineEventKind,
} from "./constants";
export type {
  EngineState,
  EngineEvent,
  EngineEffect,
  EngineTransition,
  EngineRejection,
  EngineSkip,
  PendingConfirmation,
  PendingTrainerSample,
  PendingHrSample,
  TrainerSampleEvent,
  HrSampleEvent,
  JournalEventEffect,
  TrainerIntentEffect,
  JournalSampleEffect,
  MetricsSampleEffect,
  PlainJournalEventName,
} from "./engine-types";
export { applyEngineEvent } from "./apply-engine-event";
export { planJump, type JumpEvent } from "./rider-intents";
export type { JumpPlan } from "./jumps";
export {
  startAfterPreflightCountdown,
  cancelPendingReentry,
  recordingStatusOf,
} from "./entry-points";
export { createInitialEngineState, type InitialEngineInput } from "./initial-state";
export {
  totalWorkoutSeconds,
  workoutTickOf,
  effectiveIntensityPercent,
  currentTargetWatts,
  isInsideScoredInterval,
} from "./queries";
export {
  createRideMetricsAccumulator,
  type RideMetricsSnapshot,
  type RideMetricsAccumulator,
  type ActiveSecondReadings,
} from "./ride-metrics";
export { serializeEngineSnapshot, type EngineSnapshot } from "./snapshot";
export { restoreEngineSnapshot } from "./restore-snapshot";
export {
  recoverEngineFromSnapshot,
  recoverEndedEngineFromSnapshot,
  type RecoveredEngine,
} from "./snapshot-recovery";
