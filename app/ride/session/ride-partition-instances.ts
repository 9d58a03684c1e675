// One ride finalizer and one set of ride FIT files per rider partition, rebuilt when the
// partition changes. The finalizer keeps its own journal object over the partition's files,
// beside the ride controller's.
import type { Partition } from "../../../domain/documents/partition";
import type { LocalFileSystem } from "../../../domain/documents/local-file-system";
import {
  createRideFinalizer,
  createRideFitFiles,
  type RideFinalizer,
  type RideFitFiles,
  type RidesChange,
} from "../../../domain/finalizer";
import { createRideJournal, type RideJournalDependencies } from "../../../domain/journal";

export const RIDER_PARTITION_UNAVAILABLE = "Rider partition is unavailable.";

export interface RidePartitionPorts {
  /** The ready rider store's partition, or null while it is not ready. */
  readonly partition: () => Partition | null;
  readonly fileSystem: () => LocalFileSystem;
  readonly journalDependencies: (
    partition: Partition,
    fileSystem: LocalFileSystem,
  ) => RideJournalDependencies;
  readonly random: { randomBytes(n: number): Uint8Array };
  readonly clock: { nowMs(): number };
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly isRideActive: () => boolean;
}

export interface RidePartitionInstances {
  getRideFinalizer(): RideFinalizer;
  getRideFitFiles(): RideFitFiles;
  subscribeRideChanges(listener: (reason: RidesChange) => void): () => void;
}

interface Built {
  readonly partition: Partition;
  readonly finalizer: RideFinalizer;
  readonly fitFiles: RideFitFiles;
}

export function readyPartition(ports: Pick<RidePartitionPorts, "partition">): Partition {
  const partition = ports.partition();
  if (partition === null) throw new Error(RIDER_PARTITION_UNAVAILABLE);
  return partition;
}

export function createRidePartitionInstances(ports: RidePartitionPorts): RidePartitionInstances {
  const listeners = new Set<(reason: RidesChange) => void>();
  let built: Built | null = null;

  function notify(reason: RidesChange): void {
    for (const listener of [...listeners]) {
      try {
        listener(reason);
      } catch {
        // One subscriber's failure must not keep the others from hearing.
      }
    }
  }

  function current(): Built {
    const partition = readyPartition(ports);
    if (built !== null && built.partition.partitionId === partition.partitionId) return built;
    const fileSystem = ports.fileSystem();
    const fitFiles = createRideFitFiles({
      fileSystem,
      partitionId: partition.partitionId,
      random: ports.random,
      clock: ports.clock,
      sha256Bytes: ports.sha256Bytes,
    });
    const finalizer = createRideFinalizer({
      partition,
      journal: createRideJournal(ports.journalDependencies(partition, fileSystem)),
      fitFiles,
      isRideActive: ports.isRideActive,
      clock: ports.clock,
      sha256Bytes: ports.sha256Bytes,
      onRidesChanged: notify,
    });
    built = { partition, finalizer, fitFiles };
    return built;
  }

  return {
    getRideFinalizer: () => current().finalizer,
    getRideFitFiles: () => current().fitFiles,
    subscribeRideChanges(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}
