// Reconstructing a recording found on disk: which state it is in, the engine state to go on from,
// the journal lines, and what the durable data allows (resume, save as ended early, discard).
// Also the journal's side of a resume: cut back to the checkpoint and re-arm the writer.
import { quarantineDocument } from "../documents/quarantine";
import type { RideRecording } from "../documents/repositories";
import { serializePartitionTask } from "../documents/task-chains";
import type { EngineEffect, EngineState } from "../engine/engine-types";
import {
  recoverEndedEngineFromSnapshot,
  recoverEngineFromSnapshot,
  type RecoveredEngine,
} from "../engine/snapshot-recovery";
import { sha256Text } from "../hashing/sha256";
import type { RideOutcome } from "../records/value-lists";
import type { ValidationResult } from "../validation/result";
import { readDurableJournal, promoteJournalPrefix } from "./durable-read";
import { discardedTailOf, durableActiveSecondOf, endedOutcomeOf } from "./durable-second";
import {
  ioFailed,
  invalidFailed,
  journalOk,
  storeFailed,
  type JournalResult,
} from "./journal-failures";
import type { JournalRuntime, RideJournalDependencies } from "./journal-dependencies";
import { CHECKPOINT_DOCUMENT, recordingDirectory } from "./journal-files";
import { serializeJournalLine, type JournalLine } from "./journal-line";
import {
  jsonValueParser,
  recordingCheckpointParser,
  type RecordingCheckpoint,
  type RecordingHeader,
} from "./recording-documents";
import {
  readRecordingHeader,
  readRecordingMetadata,
  sweepJournalOrphans,
  sweepRecordingDirectories,
} from "./recording-store";

export type RecoveredKind = "recoverable" | "finalizing" | "discarded";
export type RecoveryChoice = "resume" | "save-ended-early" | "discard";

export interface RecoveredRecording {
  readonly kind: RecoveredKind;
  readonly recordingId: string;
  readonly metadata: RideRecording;
  readonly header: RecordingHeader;
  readonly snapshot: EngineState;
  readonly effects: readonly EngineEffect[];
  readonly entries: readonly JournalLine[];
  readonly resumeEntries: readonly JournalLine[];
  readonly journalSeq: number;
  readonly durableActiveSecond: number;
  readonly status: RideRecording["status"];
  readonly quarantinedTail: string | null;
  readonly choices: readonly RecoveryChoice[];
}

const isEvent = (line: JournalLine, ...events: string[]) =>
  line.effect.kind === "journalEvent" && events.includes(line.effect.event);

/** The engine from a snapshot; the ended recovery when only the rider's end answer followed it. */
function recoverFrom(
  snapshot: unknown,
  journalSeq: number | null,
  outcome: RideOutcome | null,
  entries: readonly JournalLine[],
): ValidationResult<RecoveredEngine> {
  if (
    outcome !== null &&
    journalSeq !== null &&
    entries.every(
      (line) => line.seq <= journalSeq || isEvent(line, "ended", "intensity-lock-released"),
    )
  ) {
    return recoverEndedEngineFromSnapshot(snapshot, outcome);
  }
  return recoverEngineFromSnapshot(snapshot);
}

function choicesOf(
  kind: RecoveredKind,
  checkpointed: boolean,
  state: EngineState,
  entries: readonly JournalLine[],
  resumeEntries: readonly JournalLine[],
): RecoveryChoice[] {
  if (kind !== "recoverable") return ["discard"];
  const hasData = durableActiveSecondOf(entries) >= 0;
  const behind = state.activeWorkoutSeconds > durableActiveSecondOf(resumeEntries) + 1;
  const resumable = checkpointed && state.phase !== "finalized" && !behind;
  return [
    ...(resumable ? (["resume"] as const) : []),
    ...(hasData ? (["save-ended-early"] as const) : []),
    "discard",
  ];
}

function quarantineCheckpoint(deps: RideJournalDependencies) {
  const { partitionId } = deps.partition;
  return serializePartitionTask(partitionId, () =>
    quarantineDocument(
      { fileSystem: deps.fileSystem, random: deps.random, clock: deps.clock, sha256Text },
      partitionId,
      CHECKPOINT_DOCUMENT,
    ),
  );
}

export async function recoverRecordingNow(
  deps: RideJournalDependencies,
  runtime: JournalRuntime,
): Promise<JournalResult<RecoveredRecording | null>> {
  const pointer = await readRecordingMetadata(deps);
  if (!pointer.ok) return pointer;
  if (pointer.value === null) {
    const swept = await sweepJournalOrphans(deps);
    return swept.ok ? journalOk(null) : swept;
  }
  const metadata = pointer.value;
  const recordingId = metadata.id;
  const directory = recordingDirectory(deps.partition.partitionId, recordingId);
  let directoryMissing: boolean;
  try {
    directoryMissing = !(await deps.fileSystem.exists(directory));
  } catch {
    return ioFailed("exists", directory);
  }
  const swept = await sweepRecordingDirectories(deps, recordingId);
  if (!swept.ok) return swept;
  const header = await readRecordingHeader(deps);
  if (!header.ok) return header;
  if (header.value.recordingId !== recordingId) return invalidFailed("header");

  const stored = await deps.partition.documents.read(CHECKPOINT_DOCUMENT, jsonValueParser);
  if (!stored.ok && stored.failure.kind !== "corrupt") return storeFailed(stored.failure);
  const damaged = !stored.ok;
  const value = stored.ok ? stored.value : null;
  let checkpoint: RecordingCheckpoint | null = null;
  if (value !== null) {
    const parsed = recordingCheckpointParser(value, "$");
    if (parsed.ok) checkpoint = parsed.value;
  }

  const durable = await readDurableJournal(deps, runtime, recordingId);
  if (!durable.ok) return durable;
  const entries = durable.value.entries;
  const outcome = endedOutcomeOf(entries);

  let engine =
    checkpoint !== null
      ? recoverFrom(checkpoint.snapshot, checkpoint.journalSeq, outcome, entries)
      : recoverFrom(value ?? header.value.initialSnapshot, null, outcome, entries);
  if (damaged || (value !== null && !engine.ok)) {
    const moved = await quarantineCheckpoint(deps);
    if (!moved.ok) return storeFailed(moved.failure);
    checkpoint = null;
    engine = recoverFrom(header.value.initialSnapshot, null, outcome, entries);
  }
  if (!engine.ok) return invalidFailed("snapshot");
  const state = engine.value.state;

  let journalSeq = 0;
  if (checkpoint !== null) journalSeq = checkpoint.journalSeq;
  else {
    for (const line of entries) {
      const { effect } = line;
      if (
        effect.kind === "journalSample" &&
        effect.activeSecondOrdinal < state.activeWorkoutSeconds
      )
        journalSeq = line.seq;
    }
  }
  const resumeEntries = entries.filter((line) => line.seq <= journalSeq);

  const kind: RecoveredKind =
    directoryMissing || discardedTailOf(entries) || state.phase === "discarded"
      ? "discarded"
      : metadata.status === "finalizing" || outcome !== null
        ? "finalizing"
        : "recoverable";

  const lastSeq = entries[entries.length - 1]?.seq ?? 0;
  const durableActiveSecond = durableActiveSecondOf(entries);
  Object.assign(runtime, {
    recordingId,
    nextSeq: lastSeq,
    buffer: [],
    lastCheckpointWallMs:
      resumeEntries[resumeEntries.length - 1]?.wallMs ?? header.value.startedAtWallMs,
    forceCheckpoint: entries.some(
      (line) => line.seq > journalSeq && line.effect.kind === "journalEvent",
    ),
    sealing: false,
    sealed: kind !== "recoverable",
    currentAck: { durableSeq: lastSeq, durableActiveSecond, stalled: null },
  });

  return journalOk({
    kind,
    recordingId,
    metadata,
    header: header.value,
    snapshot: state,
    effects: engine.value.effects,
    entries,
    resumeEntries,
    journalSeq,
    durableActiveSecond,
    status: metadata.status,
    quarantinedTail: durable.value.quarantinedTail,
    choices: choicesOf(kind, checkpoint !== null, state, entries, resumeEntries),
  });
}

export async function resumeNow(
  deps: RideJournalDependencies,
  runtime: JournalRuntime,
  recovered: RecoveredRecording,
): Promise<JournalResult<void>> {
  const pointer = await readRecordingMetadata(deps);
  if (!pointer.ok) return pointer;
  if (
    pointer.value === null ||
    pointer.value.id !== recovered.recordingId ||
    !recovered.choices.includes("resume")
  ) {
    return invalidFailed("resume");
  }
  const durable = await readDurableJournal(deps, runtime, recovered.recordingId);
  if (!durable.ok) return durable;
  const file = durable.value.entries;
  const prefix = recovered.resumeEntries;
  if (file.length < prefix.length) return invalidFailed("resume");
  const prefixText: string[] = [];
  for (let i = 0; i < prefix.length; i++) {
    const text = serializeJournalLine(prefix[i]!);
    if (text !== serializeJournalLine(file[i]!)) return invalidFailed("resume");
    prefixText.push(text);
  }
  if (file.length > prefix.length) {
    const suffix = file.slice(prefix.length).map(serializeJournalLine).join("");
    const cut = await promoteJournalPrefix(
      deps,
      runtime,
      recovered.recordingId,
      prefixText.join(""),
      suffix,
    );
    if (!cut.ok) return cut;
  }
  // The prefix is seq 1..k; numbering goes on from its last line, so no gap can open.
  const lastSeq = prefix[prefix.length - 1]?.seq ?? 0;
  Object.assign(runtime, {
    recordingId: recovered.recordingId,
    nextSeq: lastSeq,
    buffer: [],
    lastCheckpointWallMs: prefix[prefix.length - 1]?.wallMs ?? recovered.header.startedAtWallMs,
    forceCheckpoint: false,
    sealing: false,
    sealed: false,
    currentAck: {
      durableSeq: lastSeq,
      durableActiveSecond: durableActiveSecondOf(prefix),
      stalled: null,
    },
  });
  return journalOk(undefined);
}

export async function entriesNow(
  deps: RideJournalDependencies,
  runtime: JournalRuntime,
): Promise<JournalResult<readonly JournalLine[]>> {
  const pointer = await readRecordingMetadata(deps);
  if (!pointer.ok) return pointer;
  if (pointer.value === null) return { ok: false, failure: { kind: "no-active-recording" } };
  const durable = await readDurableJournal(deps, runtime, pointer.value.id);
  return durable.ok ? journalOk(durable.value.entries) : durable;
}
