// Reading a stored snapshot back into a state: every field strictly, every issue collected with
// its path, then (only when all fields parsed) the invariants that tie them together.
import { rideContentParser } from "../content/ride-content";
import { RIDE_OUTCOMES } from "../records/value-lists";
import {
  arrayOf,
  atRoot,
  boolean,
  literalUnion,
  nonNegativeInteger,
  nonNegativeNumber,
  nullableOf,
  objectOf,
  optionalOf,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok, type ValidationResult } from "../validation/result";
import {
  ENGINE_PHASES,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  INTENSITY_MAX_PERCENT,
  INTENSITY_MIN_PERCENT,
  INTENSITY_STEP_PERCENT,
} from "./constants";
import type { EngineState } from "./engine-types";
import { snapshotInvariantIssues } from "./snapshot-invariants";

/** A number (else "type") that passes `rule`, else the given code and message. */
function numberWhere(
  rule: (value: number) => boolean,
  code: string,
  message: string,
): Parser<number> {
  return (value, path) => {
    if (typeof value !== "number") return err([issue(path, "type", "expected a number")]);
    return rule(value) ? ok(value) : err([issue(path, code, message)]);
  };
}

const VERSION_ISSUE = issue(
  "$.snapshotSchemaVersion",
  "unknown-version",
  "expected snapshot schema version " + ENGINE_SNAPSHOT_SCHEMA_VERSION,
);

const positiveNumber = numberWhere(
  (v) => Number.isFinite(v) && v > 0,
  "range",
  "expected a positive number",
);

const intensityPercent = numberWhere(
  (v) =>
    Number.isInteger(v) &&
    v >= INTENSITY_MIN_PERCENT &&
    v <= INTENSITY_MAX_PERCENT &&
    v % INTENSITY_STEP_PERCENT === 0,
  "range",
  "expected intensity between 50 and 150 in 5% steps",
);

const nullableTime = nullableOf(nonNegativeNumber);

const snapshotParser = objectOf({
  snapshotSchemaVersion: numberWhere(
    (v) => v === ENGINE_SNAPSHOT_SCHEMA_VERSION,
    VERSION_ISSUE.code,
    VERSION_ISSUE.message,
  ),
  phase: literalUnion(ENGINE_PHASES, "unknown-status"),
  outcome: nullableOf(literalUnion(RIDE_OUTCOMES, "unknown-status")),
  content: rideContentParser,
  ftpWatts: positiveNumber,
  assessment: boolean,
  trainerless: optionalOf(boolean),
  startedAtWallMs: nonNegativeNumber,
  activeWorkoutSeconds: nonNegativeInteger,
  skips: optionalOf(
    arrayOf(objectOf({ fromTick: nonNegativeInteger, toTick: nonNegativeInteger })),
  ),
  lastMonotonicMs: nonNegativeNumber,
  activeTimeAnchorMs: nullableTime,
  activeMsIntoSecond: numberWhere(
    (v) => Number.isFinite(v) && v >= 0 && v < 1000,
    "range",
    "expected a sub-second millisecond value",
  ),
  intensityPercent,
  pendingConfirmation: nullableOf(literalUnion(["resume", "erg-on"] as const, "unknown-status")),
  countdownEndsAtMs: nullableTime,
  connectionGeneration: numberWhere(
    (v) => Number.isInteger(v) && v >= 0,
    "format",
    "expected a non-negative integer generation",
  ),
  trainerConnected: boolean,
  controlGranted: boolean,
  hrConnected: boolean,
  lastTrainerEvidenceMs: nullableTime,
  pendingTrainerSamples: arrayOf(
    objectOf({
      receiptMonotonicMs: nonNegativeNumber,
      powerWatts: optionalOf(nonNegativeNumber),
      cadenceRpm: optionalOf(nonNegativeNumber),
    }),
  ),
  pendingHrSamples: arrayOf(
    objectOf({ receiptMonotonicMs: nonNegativeNumber, heartRateBpm: positiveNumber }),
  ),
  lastTargetWatts: nullableTime,
  assessmentEligible: boolean,
  lockedIntensityPercent: nullableOf(intensityPercent),
});

const parseSnapshot = atRoot(snapshotParser);

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function restoreEngineSnapshot(value: unknown): ValidationResult<EngineState> {
  // A snapshot of another version is not read any further.
  if (isPlainObject(value) && value.snapshotSchemaVersion !== ENGINE_SNAPSHOT_SCHEMA_VERSION) {
    return err([VERSION_ISSUE]);
  }
  const parsed = parseSnapshot(value);
  if (!parsed.ok) return parsed;
  const s = parsed.value;
  const state: EngineState = Object.freeze({
    phase: s.phase,
    outcome: s.outcome,
    content: s.content,
    ftpWatts: s.ftpWatts,
    assessment: s.assessment,
    trainerless: s.trainerless === true,
    startedAtWallMs: s.startedAtWallMs,
    activeWorkoutSeconds: s.activeWorkoutSeconds,
    skips: s.skips ?? Object.freeze([]),
    lastMonotonicMs: s.lastMonotonicMs,
    activeTimeAnchorMs: s.activeTimeAnchorMs,
    activeMsIntoSecond: s.activeMsIntoSecond,
    intensityPercent: s.intensityPercent,
    pendingConfirmation: s.pendingConfirmation,
    countdownEndsAtMs: s.countdownEndsAtMs,
    connectionGeneration: s.connectionGeneration,
    trainerConnected: s.trainerConnected,
    controlGranted: s.controlGranted,
    hrConnected: s.hrConnected,
    lastTrainerEvidenceMs: s.lastTrainerEvidenceMs,
    pendingTrainerSamples: s.pendingTrainerSamples,
    pendingHrSamples: s.pendingHrSamples,
    lastTargetWatts: s.lastTargetWatts,
    assessmentEligible: s.assessmentEligible,
    lockedIntensityPercent: s.lockedIntensityPercent,
  });
  const broken = snapshotInvariantIssues(state);
  return broken.length > 0 ? err(broken) : ok(state);
}
