// The bytes a writer checkpoint's checksum covers: compact JSON of {schemaVersion,
// startedAtWallMs, ftpWatts, entries}, keys in the order given (not canonical JSON), as UTF-8.
import type { WriterEntry } from "./writer-entries";

export const CHECKPOINT_SCHEMA_VERSION = 1;

export function checkpointText(
  startedAtWallMs: number,
  ftpWatts: number,
  entries: readonly WriterEntry[],
): string {
  return JSON.stringify({
    schemaVersion: CHECKPOINT_SCHEMA_VERSION,
    startedAtWallMs,
    ftpWatts,
    entries: entries.map((entry) => ({
      kind: entry.kind,
      elapsedSecondOrdinal: entry.elapsedSecondOrdinal,
      value: entry.value,
    })),
  });
}

const encoder = new TextEncoder();

/** UTF-8 with every lone surrogate half written as U+FFFD (EF BF BD). */
export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}
