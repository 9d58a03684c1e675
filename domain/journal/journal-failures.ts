// What a journal operation answers instead of throwing.
import type { StoreFailure } from "../documents/failures";
import type { RideOutcome } from "../records/value-lists";

export type JournalIoOperation =
  | "availableBytes"
  | "initialize-journal"
  | "appendText"
  | "record"
  | "readText"
  | "recover-temp"
  | "quarantine-tail"
  | "exists"
  | "remove"
  | "start"
  | "checkpoint"
  | "seal"
  | "discard"
  | "recoverRecording"
  | "resume"
  | "entries";

export type JournalInvalidReason =
  | "recording-exists"
  | "recording-id"
  | "initial-snapshot-json"
  | "header"
  | "header-json"
  | "metadata"
  | "checkpoint-json"
  | "snapshot"
  | "resume";

export type JournalFailure =
  | { readonly kind: "io"; readonly operation: JournalIoOperation; readonly path: string }
  | { readonly kind: "store"; readonly failure: StoreFailure }
  | { readonly kind: "invalid"; readonly reason: JournalInvalidReason }
  | {
      readonly kind: "low-storage";
      readonly availableBytes: number;
      readonly requiredBytes: number;
    }
  | { readonly kind: "sealed" }
  | { readonly kind: "no-active-recording" }
  | { readonly kind: "stalled" }
  | { readonly kind: "invalid-sample"; readonly field: string }
  | { readonly kind: "invalid-argument"; readonly field: "wallMs" }
  | { readonly kind: "terminal"; readonly outcome: RideOutcome | "discarded" };

export type JournalFailed = { readonly ok: false; readonly failure: JournalFailure };
export type JournalResult<T> = { readonly ok: true; readonly value: T } | JournalFailed;

/** How much of the ride is in the file. */
export interface JournalAck {
  readonly durableSeq: number;
  /** Ordinal of the last durable sample no later "jumped" event takes back; -1 when none. */
  readonly durableActiveSecond: number;
  readonly stalled: JournalFailure | null;
}

export const journalFailed = (failure: JournalFailure): JournalFailed => ({ ok: false, failure });
export const journalOk = <T>(value: T): { readonly ok: true; readonly value: T } => ({
  ok: true,
  value,
});
export const ioFailed = (operation: JournalIoOperation, path: string): JournalFailed =>
  journalFailed({ kind: "io", operation, path });
export const storeFailed = (failure: StoreFailure): JournalFailed =>
  journalFailed({ kind: "store", failure });
export const invalidFailed = (reason: JournalInvalidReason): JournalFailed =>
  journalFailed({ kind: "invalid", reason });
