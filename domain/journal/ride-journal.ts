// The ride journal: one object per user of a partition's recording, every operation queued on
// its own promise chain. While a ride runs, its journal effects are appended to the journal file
// as numbered lines; the whole engine state is stored beside it as a checkpoint now and then; the
// recording pointer, written last at start, is the commit point. Nothing here rejects: failures
// come back as results, and append trouble as `stalled` on the acknowledgement.
//
//   idle --start--> active --"ended"/"discarded" line, seal--> sealed --discard--> idle
//   recovery leaves a recoverable recording active, any other sealed
import { rideRecordingParser } from "../documents/payload-table";
import type { EngineEffect, EngineState } from "../engine/engine-types";
import { serializeEngineSnapshot } from "../engine/snapshot";
import type { RideOutcome } from "../records/value-lists";
import { createUuidV7 } from "../validation/uuid-v7";
import { rideRecordingIdParser } from "../validation/identifiers";
import { partitionDirectory } from "../documents/names";
import { readDurableJournal } from "./durable-read";
import {
  discardedTailOf,
  durableActiveSecondAfter,
  durableActiveSecondOf,
  endedOutcomeOf,
  isTerminalLine,
} from "./durable-second";
import {
  ioFailed,
  invalidFailed,
  journalFailed,
  journalOk,
  storeFailed,
  type JournalAck,
  type JournalFailure,
  type JournalIoOperation,
  type JournalResult,
} from "./journal-failures";
import {
  createJournalRuntime,
  resetJournalRuntime,
  type JournalRuntime,
  type RideJournalDependencies,
} from "./journal-dependencies";
import {
  CHECKPOINT_DOCUMENT,
  CHECKPOINT_INTERVAL_MS,
  HEADER_DOCUMENT,
  JOURNAL_SCHEMA_VERSION,
  JOURNAL_START_RESERVE_BYTES,
  journalPath,
  recordingDirectory,
  recordingsDirectory,
} from "./journal-files";
import {
  JOURNAL_SAMPLE_NUMERIC_FIELDS,
  serializeJournalLine,
  type JournalLine,
} from "./journal-line";
import {
  entriesNow,
  recoverRecordingNow,
  resumeNow,
  type RecoveredRecording,
} from "./recover-recording";
import { isPlainJson, recordingHeaderParser, type RecordingHeader } from "./recording-documents";
import { readRecordingHeader, readRecordingMetadata, sweepJournalOrphans } from "./recording-store";

export interface RecordingStartInput {
  readonly workoutVersionId: string;
  readonly ftpRecordId: string;
  readonly contentHash: string;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly startedAtWallMs: number;
  readonly deviceCapabilities: unknown;
  readonly initialState: EngineState;
}

export interface SealedRecording {
  readonly recordingId: string;
  readonly header: RecordingHeader;
  readonly outcome: RideOutcome;
  readonly entries: readonly JournalLine[];
  readonly durableActiveSecond: number;
}

export interface RideJournal {
  start(input: RecordingStartInput): Promise<JournalResult<string>>;
  record(effects: readonly EngineEffect[], wallMs: number): Promise<JournalAck>;
  /** Answers whether a checkpoint was written. */
  checkpoint(
    state: EngineState,
    wallMs: number,
    options?: { force?: boolean },
  ): Promise<JournalResult<boolean>>;
  seal(
    outcome: RideOutcome,
    state: EngineState,
    wallMs: number,
  ): Promise<JournalResult<SealedRecording>>;
  discard(): Promise<JournalResult<void>>;
  recoverRecording(): Promise<JournalResult<RecoveredRecording | null>>;
  resume(recovered: RecoveredRecording): Promise<JournalResult<void>>;
  entries(): Promise<JournalResult<readonly JournalLine[]>>;
  /** The current acknowledgement, at once. */
  ack(): JournalAck;
}

const OK: JournalResult<void> = journalOk(undefined);

function badSampleField(effects: readonly EngineEffect[], wallMs: number): string | null {
  if (typeof wallMs !== "number" || !Number.isFinite(wallMs)) return "wallMs";
  for (const effect of effects) {
    if (effect.kind !== "journalSample") continue;
    for (const field of JOURNAL_SAMPLE_NUMERIC_FIELDS) {
      const value = (effect as unknown as Record<string, unknown>)[field];
      if (value !== undefined && (typeof value !== "number" || !Number.isFinite(value)))
        return field;
    }
  }
  return null;
}

export function createRideJournal(deps: RideJournalDependencies): RideJournal {
  const runtime: JournalRuntime = createJournalRuntime();
  const { partitionId } = deps.partition;
  const partitionPath = partitionDirectory(partitionId);
  let tail: Promise<unknown> = Promise.resolve();

  /** Queued after everything earlier; an exception becomes an "io" failure named after the step. */
  function queued<T>(
    operation: JournalIoOperation,
    task: () => Promise<T>,
    onThrow: () => T = () => ioFailed(operation, partitionPath) as T,
  ): Promise<T> {
    const run = tail.then(task).catch(onThrow);
    tail = run;
    return run;
  }

  const setAck = (ack: JournalAck) => (runtime.currentAck = ack);
  const stall = (failure: JournalFailure): JournalResult<never> => {
    setAck({ ...runtime.currentAck, stalled: failure });
    return journalFailed(failure);
  };

  /** After a failed append the file decides which buffered lines still need writing. */
  async function reconcile(recordingId: string): Promise<JournalResult<void>> {
    const read = await readDurableJournal(deps, runtime, recordingId);
    if (!read.ok) return stall(read.failure);
    const lines = read.value.entries;
    const durable = lines[lines.length - 1]?.seq ?? 0;
    const before = runtime.currentAck.durableSeq;
    runtime.buffer = runtime.buffer
      .filter((line) => line.seq > durable)
      .map((line, i) => ({ ...line, seq: durable + 1 + i }));
    runtime.nextSeq = runtime.buffer[runtime.buffer.length - 1]?.seq ?? durable;
    const landed = lines.filter((line) => line.seq > before);
    if (landed.some((line) => line.effect.kind === "journalEvent")) runtime.forceCheckpoint = true;
    if (landed.some(isTerminalLine)) runtime.sealed = true;
    setAck({
      durableSeq: durable,
      durableActiveSecond: durableActiveSecondOf(lines),
      stalled: null,
    });
    return OK;
  }

  async function flush(): Promise<JournalResult<void>> {
    if (runtime.buffer.length === 0) return OK;
    const recordingId = runtime.recordingId;
    if (recordingId === null) return journalFailed({ kind: "no-active-recording" });
    if (runtime.currentAck.stalled !== null) {
      const reconciled = await reconcile(recordingId);
      if (!reconciled.ok || runtime.buffer.length === 0) return reconciled;
    }
    const lines = runtime.buffer;
    const path = journalPath(partitionId, recordingId);
    try {
      await deps.fileSystem.appendText(path, lines.map(serializeJournalLine).join(""));
    } catch {
      return stall({ kind: "io", operation: "appendText", path });
    }
    runtime.buffer = [];
    if (lines.some((line) => line.effect.kind === "journalEvent")) runtime.forceCheckpoint = true;
    if (lines.some(isTerminalLine)) runtime.sealed = true;
    setAck({
      durableSeq: lines[lines.length - 1]!.seq,
      durableActiveSecond: durableActiveSecondAfter(runtime.currentAck.durableActiveSecond, lines),
      stalled: null,
    });
    return OK;
  }

  async function writeCheckpoint(
    state: EngineState,
    wallMs: number,
    final: boolean,
  ): Promise<JournalResult<void>> {
    const ack = runtime.currentAck;
    if (!final && state.activeWorkoutSeconds > ack.durableActiveSecond + 1) {
      return journalFailed({ kind: "stalled" });
    }
    let payload: unknown;
    try {
      payload = { journalSeq: ack.durableSeq, snapshot: serializeEngineSnapshot(state) };
    } catch {
      return invalidFailed("checkpoint-json");
    }
    if (!isPlainJson(payload)) return invalidFailed("checkpoint-json");
    const written = await deps.partition.documents.write(CHECKPOINT_DOCUMENT, payload, {
      bypassReserve: true,
    });
    if (!written.ok) return storeFailed(written.failure);
    runtime.lastCheckpointWallMs = wallMs;
    return OK;
  }

  async function start(input: RecordingStartInput): Promise<JournalResult<string>> {
    const pointer = await readRecordingMetadata(deps);
    if (!pointer.ok) return pointer;
    if (pointer.value !== null) return invalidFailed("recording-exists");
    const swept = await sweepJournalOrphans(deps);
    if (!swept.ok) return swept;
    let available: number;
    try {
      available = await deps.fileSystem.availableBytes();
    } catch {
      return ioFailed("availableBytes", recordingsDirectory(partitionId));
    }
    if (!(available >= JOURNAL_START_RESERVE_BYTES)) {
      return journalFailed({
        kind: "low-storage",
        availableBytes: available,
        requiredBytes: JOURNAL_START_RESERVE_BYTES,
      });
    }
    let recordingId: string;
    try {
      recordingId = createUuidV7({
        nowMs: () => input.startedAtWallMs,
        randomBytes: (n) => deps.random.randomBytes(n),
      });
    } catch {
      return invalidFailed("recording-id");
    }
    if (!rideRecordingIdParser(recordingId, "$").ok) return invalidFailed("recording-id");
    let initialSnapshot: unknown;
    try {
      initialSnapshot = serializeEngineSnapshot(input.initialState);
    } catch {
      return invalidFailed("initial-snapshot-json");
    }
    if (!isPlainJson(initialSnapshot)) return invalidFailed("initial-snapshot-json");
    const header = {
      recordingId,
      journalSchemaVersion: JOURNAL_SCHEMA_VERSION,
      contentHash: input.contentHash,
      ftpWatts: input.ftpWatts,
      assessment: input.assessment,
      startedAtWallMs: input.startedAtWallMs,
      release: { ...deps.release },
      deviceCapabilities: input.deviceCapabilities,
      initialSnapshot,
    };
    if (!recordingHeaderParser(header, "$").ok) return invalidFailed("header");
    if (!isPlainJson(header)) return invalidFailed("header-json");
    const documents = deps.partition.documents;
    const wroteHeader = await documents.write(HEADER_DOCUMENT, header);
    if (!wroteHeader.ok) return storeFailed(wroteHeader.failure);
    const wroteCheckpoint = await documents.write(CHECKPOINT_DOCUMENT, {
      journalSeq: 0,
      snapshot: initialSnapshot,
    });
    if (!wroteCheckpoint.ok) return storeFailed(wroteCheckpoint.failure);
    const path = journalPath(partitionId, recordingId);
    try {
      await deps.fileSystem.ensureDirectory(recordingDirectory(partitionId, recordingId));
      await deps.fileSystem.appendText(path, "");
    } catch {
      return ioFailed("initialize-journal", path);
    }
    let startedAt: string;
    try {
      startedAt = new Date(input.startedAtWallMs).toISOString();
    } catch {
      return invalidFailed("metadata");
    }
    const metadata = rideRecordingParser(
      {
        id: recordingId,
        riderId: partitionId,
        workoutVersionId: input.workoutVersionId,
        ftpRecordId: input.ftpRecordId,
        startedAt,
        status: "recording",
      },
      "$",
    );
    if (!metadata.ok) return invalidFailed("metadata");
    const committed = await deps.partition.recording.write(metadata.value);
    if (!committed.ok) return storeFailed(committed.failure);
    resetJournalRuntime(runtime);
    Object.assign(runtime, { recordingId, lastCheckpointWallMs: input.startedAtWallMs });
    return journalOk(recordingId);
  }

  async function record(effects: readonly EngineEffect[], wallMs: number): Promise<JournalAck> {
    const field = badSampleField(effects, wallMs);
    if (field !== null)
      return { ...runtime.currentAck, stalled: { kind: "invalid-sample", field } };
    if (runtime.sealing || runtime.sealed)
      return { ...runtime.currentAck, stalled: { kind: "sealed" } };
    if (runtime.recordingId === null) {
      return { ...runtime.currentAck, stalled: { kind: "no-active-recording" } };
    }
    for (const effect of effects) {
      if (effect.kind !== "journalSample" && effect.kind !== "journalEvent") continue;
      runtime.nextSeq += 1;
      runtime.buffer.push({ seq: runtime.nextSeq, wallMs, effect });
    }
    if (runtime.buffer.length > 0) await flush();
    return runtime.currentAck;
  }

  async function checkpoint(
    state: EngineState,
    wallMs: number,
    options: { force?: boolean } = {},
  ): Promise<JournalResult<boolean>> {
    if (runtime.sealing || runtime.sealed) return journalFailed({ kind: "sealed" });
    if (runtime.recordingId === null) return journalFailed({ kind: "no-active-recording" });
    let forced = runtime.forceCheckpoint || options.force === true;
    runtime.forceCheckpoint = false;
    const flushed = await flush();
    if (!flushed.ok) {
      if (forced) runtime.forceCheckpoint = true;
      return flushed;
    }
    forced = forced || runtime.forceCheckpoint;
    runtime.forceCheckpoint = false;
    const elapsed = Math.abs(wallMs - runtime.lastCheckpointWallMs);
    // A wall clock set back re-bases the interval.
    if (wallMs < runtime.lastCheckpointWallMs) runtime.lastCheckpointWallMs = wallMs;
    if (!forced && elapsed < CHECKPOINT_INTERVAL_MS) return journalOk(false);
    const written = await writeCheckpoint(state, wallMs, false);
    if (!written.ok) {
      runtime.forceCheckpoint = true;
      return written;
    }
    return journalOk(true);
  }

  async function seal(
    outcome: RideOutcome,
    state: EngineState,
    wallMs: number,
  ): Promise<JournalResult<SealedRecording>> {
    if (typeof wallMs !== "number" || !Number.isFinite(wallMs)) {
      return journalFailed({ kind: "invalid-argument", field: "wallMs" });
    }
    const pointer = await readRecordingMetadata(deps);
    if (!pointer.ok) return pointer;
    if (pointer.value === null) return journalFailed({ kind: "no-active-recording" });
    const header = await readRecordingHeader(deps);
    if (!header.ok) return header;
    const flushed = await flush();
    if (!flushed.ok) return flushed;
    const recordingId = pointer.value.id;
    const read = await readDurableJournal(deps, runtime, recordingId);
    if (!read.ok) return read;
    const entries = [...read.value.entries];
    const lastSeq = entries[entries.length - 1]?.seq ?? 0;
    runtime.recordingId = recordingId;
    runtime.nextSeq = lastSeq;
    setAck({
      durableSeq: lastSeq,
      durableActiveSecond: durableActiveSecondOf(entries),
      stalled: null,
    });
    if (discardedTailOf(entries)) {
      runtime.sealed = true;
      return journalFailed({ kind: "terminal", outcome: "discarded" });
    }
    const ended = endedOutcomeOf(entries);
    if (ended !== null && ended !== outcome) {
      runtime.sealed = true;
      return journalFailed({ kind: "terminal", outcome: ended });
    }
    runtime.sealing = true;
    if (ended === null) {
      const line: JournalLine = {
        seq: runtime.nextSeq + 1,
        wallMs,
        effect: { kind: "journalEvent", event: "ended", outcome },
      };
      runtime.nextSeq += 1;
      runtime.buffer.push(line);
      const appended = await flush();
      if (!appended.ok) {
        runtime.buffer = runtime.buffer.filter((buffered) => buffered !== line);
        runtime.nextSeq -= 1;
        runtime.sealing = false;
        return appended;
      }
      entries.push(line);
    }
    const written = await writeCheckpoint(state, wallMs, true);
    if (!written.ok) return written;
    const finalizing = await deps.partition.recording.write(
      { ...pointer.value, status: "finalizing" },
      { bypassReserve: true },
    );
    if (!finalizing.ok) return storeFailed(finalizing.failure);
    runtime.sealed = true;
    runtime.sealing = false;
    return journalOk({
      recordingId,
      header: header.value,
      outcome,
      entries,
      durableActiveSecond: runtime.currentAck.durableActiveSecond,
    });
  }

  async function discard(): Promise<JournalResult<void>> {
    const swept = await sweepJournalOrphans(deps);
    if (!swept.ok) return swept;
    const cleared = await deps.partition.recording.resolve();
    if (!cleared.ok) return storeFailed(cleared.failure);
    resetJournalRuntime(runtime);
    return OK;
  }

  return {
    start: (input) => queued("start", () => start(input)),
    record: (effects, wallMs) =>
      queued(
        "record",
        () => record(effects, wallMs),
        () => setAck({ ...runtime.currentAck, stalled: ioOf("record") }),
      ),
    checkpoint: (state, wallMs, options) =>
      queued("checkpoint", () => checkpoint(state, wallMs, options)),
    seal: (outcome, state, wallMs) => queued("seal", () => seal(outcome, state, wallMs)),
    discard: () => queued("discard", discard),
    recoverRecording: () => queued("recoverRecording", () => recoverRecordingNow(deps, runtime)),
    resume: (recovered) => queued("resume", () => resumeNow(deps, runtime, recovered)),
    entries: () => queued("entries", () => entriesNow(deps, runtime)),
    ack: () => runtime.currentAck,
  };

  function ioOf(operation: JournalIoOperation): JournalFailure {
    return { kind: "io", operation, path: partitionPath };
  }
}
