// Where a recording lives in the file store, and the names of its temporary and quarantined
// journal files:
//
//   partitions/<partitionId>/recordings/<recordingId>/journal.ndjson
//   .../.journal.ndjson.tmp-<ms>-<16 hex>-<n>     a journal being written whole, then moved over
//   .../journal.corrupt-<ms>-<8 hex>-<n>.ndjson    a tail cut off the journal, kept for inspection
//
// <ms> is the wall clock in whole milliseconds, the hex digits come from the secure random source
// and <n> from the journal's path counter, so two names made by one journal never collide.
import { hexOf, partitionDirectory } from "../documents/names";

export const JOURNAL_SCHEMA_VERSION = 1;
export const CHECKPOINT_INTERVAL_MS = 10_000;
/** Free bytes a recording needs to start; the pre-ride storage check uses the same number. */
export const JOURNAL_START_RESERVE_BYTES = 33_554_432;
export const HEADER_DOCUMENT = "recording-header";
export const CHECKPOINT_DOCUMENT = "recording-checkpoint";
export const JOURNAL_FILENAME = "journal.ndjson";
export const JOURNAL_TEMP = /^\.journal\.ndjson\.tmp-([0-9]+)-[0-9a-f]+(?:-[0-9]+)?$/;
export const JOURNAL_QUARANTINE = /^journal\.corrupt-[0-9]+-[0-9a-f]{8}-[0-9]+\.ndjson$/;

export function recordingsDirectory(partitionId: string): string {
  return `${partitionDirectory(partitionId)}/recordings`;
}

export function recordingDirectory(partitionId: string, recordingId: string): string {
  return `${recordingsDirectory(partitionId)}/${recordingId}`;
}

export function journalPath(partitionId: string, recordingId: string): string {
  return `${recordingDirectory(partitionId, recordingId)}/${JOURNAL_FILENAME}`;
}

/** The millisecond part of a temporary journal name, or null when the name is not one. */
export function journalTempMs(name: string): number | null {
  const match = JOURNAL_TEMP.exec(name);
  if (!match) return null;
  const ms = Number(match[1]);
  return Number.isSafeInteger(ms) ? ms : null;
}

export function journalTempName(ms: number, random8: Uint8Array, n: number): string {
  return `.${JOURNAL_FILENAME}.tmp-${ms}-${hexOf(random8)}-${n}`;
}

export function journalQuarantineName(ms: number, random4: Uint8Array, n: number): string {
  return `journal.corrupt-${ms}-${hexOf(random4)}-${n}.ndjson`;
}
