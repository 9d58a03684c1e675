// What the FIT writer keeps: each accepted sample or event with its elapsed-second ordinal.
import type { JournalEvent, JournalSample } from "./journal-input";

export type WriterEntry =
  | {
      readonly kind: "sample";
      readonly elapsedSecondOrdinal: number;
      readonly value: JournalSample;
    }
  | { readonly kind: "event"; readonly elapsedSecondOrdinal: number; readonly value: JournalEvent };

export interface FitWriterCheckpoint {
  readonly schemaVersion: 1;
  readonly startedAtWallMs: number;
  readonly ftpWatts: number;
  readonly entries: readonly WriterEntry[];
  readonly checksum: string;
}
