// One rider partition: its serialised documents, the typed repositories and the wipe.
import type { LocalStoreDependencies } from "./dependencies";
import { fail, ioFailure, okWrite, type WriteResult } from "./failures";
import { partitionDirectory, ROOT_PATH } from "./names";
import { createPartitionDocuments, type PartitionDocuments } from "./partition-documents";
import { rideRecordingParser } from "./payload-table";
import { createPartitionRepositories, type PartitionRepositories } from "./repositories";

export type PendingRecordingMode = "refuse" | "discard";

export interface Partition extends PartitionRepositories {
  partitionId: string;
  documents: PartitionDocuments;
  wipe(options: { pendingRecording: PendingRecordingMode }): Promise<WriteResult>;
}

export function createPartition(
  deps: LocalStoreDependencies,
  partitionId: string,
  version: number,
): Partition {
  const documents = createPartitionDocuments(deps, partitionId, version);
  return {
    partitionId,
    documents,
    ...createPartitionRepositories(partitionId, documents, deps),
    wipe: ({ pendingRecording }) =>
      documents.transaction(async (ops) => {
        const recording = await ops.read("recording", rideRecordingParser);
        if (recording.ok) {
          if (recording.value && pendingRecording === "refuse") {
            return fail({ kind: "pending-recording", recordingId: recording.value.id });
          }
        } else if (pendingRecording === "refuse" || recording.failure.kind === "io") {
          return recording;
        }
        const directory = partitionDirectory(partitionId);
        try {
          await deps.fileSystem.remove(directory);
        } catch {
          return ioFailure("remove", directory);
        }
        try {
          await deps.fileSystem.remove(ROOT_PATH);
        } catch {
          return ioFailure("remove", ROOT_PATH);
        }
        return okWrite();
      }),
  };
}
