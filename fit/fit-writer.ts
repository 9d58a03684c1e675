// The FIT activity writer: keeps a ride's journal samples and events in order and encodes them
// into one minimal activity file (seven message types, no identity, location, speed or distance).
//
// Lifecycle: open -> terminal (after discarded or ended: appends refused, checkpoint allowed,
// finalize only for the matching outcome) -> finalized (everything refused). The FIT timer runs
// between countdown-finished/resumed and paused/control-lost/reconnect-started; samples are
// accepted only while it runs. Every operation answers a result; a refused append changes nothing.
import { ok } from "../domain/validation/result";
import { activityMessages } from "./activity-messages";
import { CHECKPOINT_SCHEMA_VERSION, checkpointText, utf8Bytes } from "./checkpoint-text";
import { encodeFitMessages } from "./codec";
import { refuse, type FitErr, type FitResult } from "./fit-issues";
import { FIT_EPOCH_MS, MAX_FIT_DATE_TIME, fitSecondsOf } from "./fit-time";
import {
  copyOf,
  eventRefusal,
  isPlainObject,
  sampleRefusal,
  type JournalEvent,
  type JournalSample,
  type RideOutcome,
} from "./journal-input";
import type { FitWriterCheckpoint, WriterEntry } from "./writer-entries";

export interface FitWriterInit {
  readonly startedAtWallMs: number;
  readonly ftpWatts: number;
  readonly sha256: (bytes: Uint8Array) => string;
}

export interface FinalizedFit {
  readonly bytes: Uint8Array;
  readonly byteCount: number;
  readonly sha256: string;
}

export interface FitWriter {
  appendSample(sample: JournalSample, elapsedSecondOrdinal?: number): FitResult<undefined>;
  appendEvent(event: JournalEvent, elapsedSecondOrdinal?: number): FitResult<undefined>;
  checkpoint(): FitResult<FitWriterCheckpoint>;
  restore(checkpoint: FitWriterCheckpoint): FitResult<undefined>;
  finalize(outcome: RideOutcome): FitResult<FinalizedFit>;
}

type Terminal = "none" | "discarded" | RideOutcome;

interface WriterState {
  entries: WriterEntry[];
  nextActiveOrdinal: number;
  lastElapsedOrdinal: number;
  timerRunning: boolean;
  terminal: Terminal;
  finalized: boolean;
}

const freshState = (): WriterState => ({
  entries: [],
  nextActiveOrdinal: 0,
  lastElapsedOrdinal: 0,
  timerRunning: false,
  terminal: "none",
  finalized: false,
});

const INIT_KEYS: ReadonlySet<string> = new Set(["startedAtWallMs", "ftpWatts", "sha256"]);
const CHECKPOINT_KEYS: ReadonlySet<string> = new Set([
  "schemaVersion",
  "startedAtWallMs",
  "ftpWatts",
  "entries",
  "checksum",
]);
const SHA256_HEX = /^[0-9a-f]{64}$/;
const OUTCOMES: readonly unknown[] = ["completed", "ended_early"];

const isOrdinal = (value: unknown): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

const ordinalRange = () =>
  refuse("$.elapsedSecondOrdinal", "range", "expected a non-negative integer");

export function createFitWriter(init: FitWriterInit): FitResult<FitWriter> {
  if (!isPlainObject(init) || Object.keys(init).some((key) => !INIT_KEYS.has(key)))
    return refuse("$.init", "privacy", "unexpected initialization field");
  const { startedAtWallMs, ftpWatts, sha256 } = init;
  // One start second, rounded to nearest, serves both the range check and every timestamp.
  const startSecond = Number.isInteger(startedAtWallMs) ? fitSecondsOf(startedAtWallMs) : NaN;
  if (
    !Number.isInteger(startedAtWallMs) ||
    startedAtWallMs < FIT_EPOCH_MS ||
    !(startSecond <= MAX_FIT_DATE_TIME)
  )
    return refuse(
      "$.startedAtWallMs",
      "range",
      "expected an integral millisecond timestamp representable by FIT",
    );
  if (!Number.isInteger(ftpWatts) || ftpWatts < 1 || ftpWatts > 65_534)
    return refuse("$.ftpWatts", "range", "expected 1..65534 watts");
  if (typeof sha256 !== "function") return refuse("$.sha256", "type", "expected a hash function");

  let state = freshState();
  const withinDateTime = (ordinal: number) => startSecond + ordinal <= MAX_FIT_DATE_TIME;

  function stateIssue(): FitErr | null {
    if (state.finalized) return refuse("$.state", "state", "writer is already finalized");
    if (state.terminal !== "none")
      return refuse("$.state", "state", `writer is terminal (${state.terminal})`);
    return null;
  }

  function hashOf(bytes: Uint8Array): FitResult<string> {
    let hex: unknown;
    try {
      hex = sha256(bytes);
    } catch {
      return refuse("$.sha256", "checksum", "hash function failed");
    }
    if (typeof hex !== "string" || !SHA256_HEX.test(hex))
      return refuse("$.sha256", "checksum", "expected lowercase SHA-256 hex");
    return ok(hex);
  }

  const checksumOf = (entries: readonly WriterEntry[]) =>
    hashOf(utf8Bytes(checkpointText(startedAtWallMs, ftpWatts, entries)));

  function appendSample(sample: JournalSample, elapsed?: number): FitResult<undefined> {
    const blocked = stateIssue() ?? sampleRefusal(sample, state.nextActiveOrdinal);
    if (blocked) return blocked;
    const ordinal = elapsed === undefined ? sample.activeSecondOrdinal + 1 : elapsed;
    if (!state.timerRunning)
      return refuse(
        "$.sample.activeSecondOrdinal",
        "timer-stopped",
        `cannot append sample ordinal ${sample.activeSecondOrdinal} while the timer is stopped`,
      );
    if (!isOrdinal(ordinal)) return ordinalRange();
    if (ordinal <= state.lastElapsedOrdinal)
      return refuse(
        "$.elapsedSecondOrdinal",
        "order",
        "sample elapsed ordinals must increase strictly",
      );
    if (!withinDateTime(ordinal))
      return refuse(
        "$.elapsedSecondOrdinal",
        "range",
        "derived sample timestamp exceeds the FIT date_time range",
      );
    state.entries.push({ kind: "sample", elapsedSecondOrdinal: ordinal, value: copyOf(sample) });
    state.nextActiveOrdinal += 1;
    state.lastElapsedOrdinal = ordinal;
    return ok(undefined);
  }

  function appendEvent(event: JournalEvent, elapsed?: number): FitResult<undefined> {
    const blocked = stateIssue() ?? eventRefusal(event);
    if (blocked) return blocked;
    const ordinal = elapsed === undefined ? state.lastElapsedOrdinal : elapsed;
    if (!isOrdinal(ordinal)) return ordinalRange();
    if (ordinal < state.lastElapsedOrdinal)
      return refuse("$.elapsedSecondOrdinal", "order", "elapsed ordinals must not move backwards");
    if (!withinDateTime(ordinal))
      return refuse(
        "$.elapsedSecondOrdinal",
        "range",
        "derived event timestamp exceeds the FIT date_time range",
      );
    state.entries.push({ kind: "event", elapsedSecondOrdinal: ordinal, value: copyOf(event) });
    state.lastElapsedOrdinal = ordinal;
    switch (event.event) {
      case "paused":
      case "control-lost":
      case "reconnect-started":
        state.timerRunning = false;
        break;
      case "countdown-finished":
      case "resumed":
        state.timerRunning = true;
        break;
      case "discarded":
        state.terminal = "discarded";
        break;
      case "ended":
        state.terminal = event.outcome;
        break;
      default:
        break;
    }
    return ok(undefined);
  }

  function checkpoint(): FitResult<FitWriterCheckpoint> {
    if (state.finalized) return refuse("$.state", "state", "writer is already finalized");
    const entries = state.entries.map(
      (entry) => ({ ...entry, value: { ...entry.value } }) as WriterEntry,
    );
    const checksum = checksumOf(entries);
    if (!checksum.ok) return checksum;
    return ok({
      schemaVersion: CHECKPOINT_SCHEMA_VERSION,
      startedAtWallMs,
      ftpWatts,
      entries,
      checksum: checksum.value,
    });
  }

  function restore(checkpoint: FitWriterCheckpoint): FitResult<undefined> {
    if (state.finalized || state.entries.length > 0 || state.terminal !== "none")
      return refuse("$.state", "state", "restore requires a fresh empty writer");
    const given: unknown = checkpoint;
    if (!isPlainObject(given)) return refuse("$.checkpoint", "type", "expected an object");
    if (Object.keys(given).some((key) => !CHECKPOINT_KEYS.has(key)))
      return refuse("$.checkpoint", "type", "unexpected checkpoint field");
    if (given.schemaVersion !== CHECKPOINT_SCHEMA_VERSION)
      return refuse("$.checkpoint.schemaVersion", "state", "unsupported checkpoint");
    if (!Array.isArray(given.entries) || !given.entries.every(isWellFormedEntry))
      return refuse("$.checkpoint.entries", "type", "expected valid writer entries");
    if (typeof given.startedAtWallMs !== "number" || typeof given.ftpWatts !== "number")
      return refuse("$.checkpoint", "type", "invalid initialization fields");
    if (given.startedAtWallMs !== startedAtWallMs || given.ftpWatts !== ftpWatts)
      return refuse("$.checkpoint", "state", "checkpoint initialization mismatch");
    const entries = given.entries as readonly WriterEntry[];
    const checksum = checksumOf(entries);
    if (!checksum.ok) return checksum;
    if (checksum.value !== given.checksum)
      return refuse("$.checkpoint.checksum", "checksum", "checksum mismatch");
    for (const entry of entries) {
      const appended =
        entry.kind === "sample"
          ? appendSample(entry.value, entry.elapsedSecondOrdinal)
          : appendEvent(entry.value, entry.elapsedSecondOrdinal);
      if (!appended.ok) {
        state = freshState();
        return appended;
      }
    }
    return ok(undefined);
  }

  function finalize(outcome: RideOutcome): FitResult<FinalizedFit> {
    if (state.finalized) return refuse("$.state", "state", "writer is already finalized");
    if (state.terminal === "discarded")
      return refuse("$.state", "state", "writer is terminal (discarded)");
    if (!OUTCOMES.includes(outcome)) return refuse("$.outcome", "type", "expected a ride outcome");
    if (!state.entries.some((entry) => entry.kind === "sample"))
      return refuse("$.state", "state", "cannot finalize without samples");
    if (!state.entries.some(isTimerStart))
      return refuse("$.state", "state", "cannot finalize without timer start");
    if (state.terminal !== outcome)
      return refuse("$.outcome", "state", "finalize outcome must match the terminal journal event");
    if (!withinDateTime(state.lastElapsedOrdinal))
      return refuse(
        "$.elapsedSecondOrdinal",
        "range",
        "final timestamp exceeds the FIT date_time range",
      );
    let bytes: Uint8Array;
    try {
      bytes = encodeFitMessages(
        activityMessages({
          startSecond,
          ftpWatts,
          entries: state.entries,
          lastElapsedOrdinal: state.lastElapsedOrdinal,
        }),
      );
    } catch {
      return refuse("$.sdk", "sdk", "Garmin FIT encoding failed");
    }
    const hash = hashOf(bytes);
    if (!hash.ok) return hash;
    state.finalized = true;
    return ok({ bytes, byteCount: bytes.length, sha256: hash.value });
  }

  return ok(Object.freeze({ appendSample, appendEvent, checkpoint, restore, finalize }));
}

function isTimerStart(entry: WriterEntry): boolean {
  return (
    entry.kind === "event" &&
    (entry.value.event === "countdown-finished" || entry.value.event === "resumed")
  );
}

const ENTRY_KEYS: ReadonlySet<string> = new Set(["kind", "elapsedSecondOrdinal", "value"]);

function isWellFormedEntry(entry: unknown): boolean {
  if (!isPlainObject(entry) || Object.keys(entry).some((key) => !ENTRY_KEYS.has(key))) return false;
  if (typeof entry.elapsedSecondOrdinal !== "number") return false;
  if (entry.kind === "sample") return sampleRefusal(entry.value, null) === null;
  if (entry.kind === "event") return eventRefusal(entry.value) === null;
  return false;
}
