// The recording's documents and directories: the pointer, the header, and the sweeps that remove
// what a recording that never committed, or one being discarded, left behind.
import type { RideRecording } from "../documents/repositories";
import {
  ioFailed,
  invalidFailed,
  journalOk,
  storeFailed,
  type JournalResult,
} from "./journal-failures";
import type { RideJournalDependencies } from "./journal-dependencies";
import { CHECKPOINT_DOCUMENT, HEADER_DOCUMENT, recordingsDirectory } from "./journal-files";
import { recordingHeaderParser, type RecordingHeader } from "./recording-documents";

export async function readRecordingMetadata(
  deps: RideJournalDependencies,
): Promise<JournalResult<RideRecording | null>> {
  const read = await deps.partition.recording.read();
  return read.ok ? journalOk(read.value) : storeFailed(read.failure);
}

/** A corrupt or missing header makes the recording unprocessable. */
export async function readRecordingHeader(
  deps: RideJournalDependencies,
): Promise<JournalResult<RecordingHeader>> {
  const read = await deps.partition.documents.read(HEADER_DOCUMENT, recordingHeaderParser);
  if (!read.ok) {
    return read.failure.kind === "corrupt" ? invalidFailed("header") : storeFailed(read.failure);
  }
  return read.value === null ? invalidFailed("header") : journalOk(read.value);
}

/** Removes every entry of the recordings directory except `keep`. */
export async function sweepRecordingDirectories(
  deps: RideJournalDependencies,
  keep: string | null,
): Promise<JournalResult<void>> {
  const fs = deps.fileSystem;
  const directory = recordingsDirectory(deps.partition.partitionId);
  try {
    if (!(await fs.exists(directory))) return journalOk(undefined);
    for (const name of await fs.list(directory)) {
      if (name !== keep) await fs.remove(`${directory}/${name}`);
    }
    return journalOk(undefined);
  } catch {
    return ioFailed("remove", directory);
  }
}

/** Every recording directory, then the checkpoint, then the header. */
export async function sweepJournalOrphans(
  deps: RideJournalDependencies,
): Promise<JournalResult<void>> {
  const swept = await sweepRecordingDirectories(deps, null);
  if (!swept.ok) return swept;
  for (const document of [CHECKPOINT_DOCUMENT, HEADER_DOCUMENT]) {
    const cleared = await deps.partition.documents.clear(document);
    if (!cleared.ok) return storeFailed(cleared.failure);
  }
  return journalOk(undefined);
}
