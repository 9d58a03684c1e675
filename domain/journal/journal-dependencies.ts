// The ports a ride journal runs on, and the runtime state one journal object keeps.
import type { LocalFileSystem } from "../documents/local-file-system";
import type { Partition } from "../documents/partition";
import type { JournalAck } from "./journal-failures";
import type { JournalLine } from "./journal-line";
import type { JournalRelease } from "./recording-documents";

export interface RideJournalDependencies {
  readonly partition: Pick<Partition, "partitionId" | "documents" | "recording">;
  readonly fileSystem: LocalFileSystem;
  readonly random: { randomBytes(n: number): Uint8Array };
  /** The wall clock; only temporary and quarantine names read it. */
  readonly clock: { nowMs(): number };
  readonly release: JournalRelease;
}

export interface JournalRuntime {
  recordingId: string | null;
  /** The last `seq` handed out. */
  nextSeq: number;
  /** Lines numbered but not yet in the file. */
  buffer: JournalLine[];
  lastCheckpointWallMs: number;
  forceCheckpoint: boolean;
  sealing: boolean;
  sealed: boolean;
  /** Counts temporary and quarantine names; survives every reset. */
  pathCounter: number;
  currentAck: JournalAck;
}

export const INITIAL_ACK: JournalAck = Object.freeze({
  durableSeq: 0,
  durableActiveSecond: -1,
  stalled: null,
});

export function createJournalRuntime(): JournalRuntime {
  return {
    recordingId: null,
    nextSeq: 0,
    buffer: [],
    lastCheckpointWallMs: 0,
    forceCheckpoint: false,
    sealing: false,
    sealed: false,
    pathCounter: 0,
    currentAck: INITIAL_ACK,
  };
}

/** Back to idle; the path counter keeps counting. */
export function resetJournalRuntime(runtime: JournalRuntime): void {
  const { pathCounter } = runtime;
  Object.assign(runtime, createJournalRuntime(), { pathCounter });
}
