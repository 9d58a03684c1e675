// The record and payload parsers the store checks documents with, in one place.
export { DOCUMENT_PAYLOAD_PARSERS } from "../records/document-table";
export {
  rootPayloadParser,
  accountBindingParser,
  catalogPointerParser,
  ftpRecordsParser,
  pendingDeletionsParser,
  rideSyncParser,
  generatedWorkoutsParser,
  weeklyGoalParser,
  voiceCoachParser,
  EMPTY_RIDE_SYNC,
  EMPTY_GENERATED_WORKOUTS,
  EMPTY_VOICE_COACH,
  defaultGoal,
} from "../records/document-payloads";
export {
  riderProfileParser,
  toWireRiderProfile,
  ftpRecordParser,
  toWireFtpRecord,
  rideRecordingParser,
  toWireRideRecording,
  toWirePendingDeletion,
} from "../records/rider-records";
export { localRidesParser, toWireLocalRide } from "../records/local-ride";
