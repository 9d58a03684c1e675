// Public names of the pieces between the engine's effects and the outside world.
export {
  createTrainerCommands,
  type TrainerCommands,
  type TrainerCommandOutcome,
  type TrainerCommandGate,
  type TrainerOutcomeListener,
} from "./trainer-commands";
export {
  createRideRecordingWriter,
  stampJournalEffects,
  CHECKPOINT_REQUEST_INTERVAL_MS,
  RECORDING_STALLED,
  RECORDING_CHECKPOINT_FAILED,
  type RideRecordingWriter,
  type StampedGroup,
} from "./recording-writer";
export { confirmationTargetWatts, ERG_REENTRY_LOOKAHEAD_TICKS } from "./confirmation-target";
