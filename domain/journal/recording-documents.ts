// The two documents beside a journal: the header written at start ("recording-header") ties the
// recording to its workout, FTP and build; the checkpoint ("recording-checkpoint") holds the whole
// engine state as of a durable journal line.
import { isJsonValue, type JsonValue } from "../documents/envelope";
import { rideRecordingIdParser } from "../validation/identifiers";
import { MAX_JSON_DEPTH, nestsDeeperThan } from "../validation/json-depth";
import {
  boolean,
  nonEmptyString,
  nonNegativeInteger,
  number,
  objectOf,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok } from "../validation/result";
import { sha256HexParser } from "../validation/units";
import { JOURNAL_SCHEMA_VERSION } from "./journal-files";

export interface JournalRelease {
  readonly variant: string;
  readonly releaseChannel: string;
  readonly appVersion: string;
  readonly runtimeVersion: string;
}

export interface RecordingHeader {
  readonly recordingId: string;
  readonly journalSchemaVersion: number;
  readonly contentHash: string;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly startedAtWallMs: number;
  readonly release: JournalRelease;
  readonly deviceCapabilities: JsonValue;
  readonly initialSnapshot: JsonValue;
}

export interface RecordingCheckpoint {
  readonly journalSeq: number;
  readonly snapshot: JsonValue;
}

/** Plain JSON, and no deeper than any read of it accepts. */
export function isPlainJson(value: unknown): value is JsonValue {
  return !nestsDeeperThan(value, MAX_JSON_DEPTH) && isJsonValue(value);
}

export const jsonValueParser: Parser<JsonValue> = (value, path) =>
  isPlainJson(value) ? ok(value) : err([issue(path, "type", "expected a JSON value")]);

const schemaVersionParser: Parser<number> = (value, path) =>
  value === JOURNAL_SCHEMA_VERSION
    ? ok(value)
    : err([issue(path, "unknown-version", "unsupported journal schema")]);

const positiveNumber: Parser<number> = (value, path) => {
  const parsed = number(value, path);
  if (!parsed.ok) return parsed;
  return parsed.value > 0 ? parsed : err([issue(path, "range", "expected a positive number")]);
};

export const recordingHeaderParser: Parser<RecordingHeader> = objectOf({
  recordingId: rideRecordingIdParser,
  journalSchemaVersion: schemaVersionParser,
  contentHash: sha256HexParser,
  ftpWatts: positiveNumber,
  assessment: boolean,
  startedAtWallMs: number,
  release: objectOf({
    variant: nonEmptyString,
    releaseChannel: nonEmptyString,
    appVersion: nonEmptyString,
    runtimeVersion: nonEmptyString,
  }),
  deviceCapabilities: jsonValueParser,
  initialSnapshot: jsonValueParser,
});

export const recordingCheckpointParser: Parser<RecordingCheckpoint> = objectOf({
  journalSeq: nonNegativeInteger,
  snapshot: jsonValueParser,
});
