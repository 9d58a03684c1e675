// Public names of the ride journal and its recovery.
export {
  JOURNAL_SCHEMA_VERSION,
  CHECKPOINT_INTERVAL_MS,
  JOURNAL_START_RESERVE_BYTES,
  HEADER_DOCUMENT,
  CHECKPOINT_DOCUMENT,
  JOURNAL_FILENAME,
  JOURNAL_TEMP,
  JOURNAL_QUARANTINE,
  journalPath,
  recordingDirectory,
  recordingsDirectory,
} from "./journal-files";
export {
  JOURNAL_PLAIN_EVENTS,
  JOURNAL_SAMPLE_NUMERIC_FIELDS,
  serializeJournalLine,
  parseJournalLine,
  type JournalLine,
} from "./journal-line";
export {
  recordingHeaderParser,
  recordingCheckpointParser,
  type RecordingHeader,
  type RecordingCheckpoint,
  type JournalRelease,
} from "./recording-documents";
export type {
  JournalAck,
  JournalFailure,
  JournalResult,
  JournalIoOperation,
  JournalInvalidReason,
} from "./journal-failures";
export { durableActiveSecondOf, endedOutcomeOf, discardedTailOf } from "./durable-second";
export { parseJournalText, type JournalTextScan } from "./journal-text";
export { readDurableJournal, promoteJournalPrefix, type DurableJournal } from "./durable-read";
export {
  readRecordingMetadata,
  readRecordingHeader,
  sweepRecordingDirectories,
  sweepJournalOrphans,
} from "./recording-store";
export type { RecoveredRecording, RecoveredKind, RecoveryChoice } from "./recover-recording";
export type { RideJournalDependencies, JournalRuntime } from "./journal-dependencies";
export { createJournalRuntime } from "./journal-dependencies";
export {
  createRideJournal,
  type RideJournal,
  type RecordingStartInput,
  type SealedRecording,
} from "./ride-journal";
