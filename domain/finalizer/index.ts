// Public names of the ride finalizer and the ride FIT files.
export {
  withoutOverwrittenSamples,
  elapsedOrdinalsFor,
  replayIntoFitWriter,
  replayMetrics,
  fitReading,
  type ReplayLine,
} from "./journal-replay";
export {
  buildFinalizedRide,
  type BuildInput,
  type BuildOptions,
  type BuildRefusal,
  type BuildResult,
} from "./build-finalized-ride";
export {
  createRideFitFiles,
  rideFitDirectory,
  rideOfFileName,
  FIT_TEMPORARY_NAME,
  type RideFitFiles,
  type RideFitFilesDependencies,
  type FitFileStatus,
  type FitFileRead,
} from "./ride-fit-files";
export {
  storageFailureReason,
  recoveryFailureReason,
  type FinalizeFailureReason,
} from "./failure-mapping";
export {
  createRideFinalizer,
  type RideFinalizer,
  type RideFinalizerDependencies,
  type FinalizeOutcome,
  type PendingRecordingReport,
  type RideList,
  type DeleteOutcome,
  type RidesChange,
} from "./ride-finalizer";
