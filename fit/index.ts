// Public names of the FIT package.
export { FIT_ISSUE_CODES, type FitIssue, type FitIssueCode, type FitResult } from "./fit-issues";
export {
  createFitWriter,
  type FitWriter,
  type FitWriterInit,
  type FinalizedFit,
} from "./fit-writer";
export { validateFitFile, type FitValidationSummary } from "./fit-validator";
export { cyclingSessions, type ImportedSession } from "./cycling-sessions";
export type { FitWriterCheckpoint, WriterEntry } from "./writer-entries";
export type { JournalEvent, JournalSample, RideOutcome } from "./journal-input";
