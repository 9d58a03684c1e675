// The executable form of a workout: contiguous segments over whole-second ticks, optional timed
// cues and an optional FTP assessment protocol, sealed by the hash of what is executed.
import { canonicalSha256 } from "../hashing/canonical-json";
import { workoutVersionIdParser } from "../validation/identifiers";
import {
  arrayOf,
  atRoot,
  indexPath,
  keyPath,
  literalUnion,
  nonEmptyString,
  nonNegativeInteger,
  number,
  objectOf,
  optionalOf,
  positiveInteger,
  refined,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok, type Issue, type ValidationResult } from "../validation/result";
import { contentSchemaVersionParser, secondsParser, sha256HexParser } from "../validation/units";

export const SUPPORTED_CONTENT_SCHEMA_VERSION = 1;
export const FTP_ASSESSMENT_RULES = Object.freeze(["ramp_75_best_rolling_60s"] as const);
export type FtpAssessmentRule = (typeof FTP_ASSESSMENT_RULES)[number];

export const MIN_CONTENT_DURATION_SECONDS = 60;
export const MAX_CONTENT_DURATION_SECONDS = 21_600;
const MAX_FTP_PERCENT = 300;
const MIN_SCORED_INTERVAL_SECONDS = 60;

export interface WorkoutSegment {
  readonly startTick: number;
  readonly durationSeconds: number;
  readonly startFtpPercent: number;
  readonly endFtpPercent: number;
}

export interface TimedInstruction {
  readonly tickSeconds: number;
  readonly text: string;
}

export interface FtpAssessmentProtocol {
  readonly protocolVersion: number;
  readonly scoredIntervalStartTick: number;
  readonly scoredIntervalEndTick: number;
  readonly rule: FtpAssessmentRule;
}

export interface RideContent {
  readonly workoutVersionId: string;
  readonly contentSchemaVersion: number;
  readonly segments: readonly WorkoutSegment[];
  readonly timedInstructions?: readonly TimedInstruction[];
  readonly ftpAssessmentProtocol?: FtpAssessmentProtocol;
  readonly contentHash: string;
}

/** What the content hash covers: everything executed, not the version id nor the hash itself. */
export interface ExecutionContent {
  readonly contentSchemaVersion: number;
  readonly segments: readonly WorkoutSegment[];
  readonly timedInstructions?: readonly TimedInstruction[];
  readonly ftpAssessmentProtocol?: FtpAssessmentProtocol;
}

const ftpPercentParser = refined(number, (value, path) =>
  value >= 0 && value <= MAX_FTP_PERCENT
    ? []
    : [issue(path, "range", "expected ftp percent between 0 and 300")],
);

const segmentParser: Parser<WorkoutSegment> = objectOf({
  startTick: nonNegativeInteger,
  durationSeconds: positiveInteger,
  startFtpPercent: ftpPercentParser,
  endFtpPercent: ftpPercentParser,
});

const timedInstructionParser: Parser<TimedInstruction> = objectOf({
  tickSeconds: secondsParser,
  text: nonEmptyString,
});

const ftpAssessmentProtocolParser: Parser<FtpAssessmentProtocol> = refined(
  objectOf({
    protocolVersion: positiveInteger,
    scoredIntervalStartTick: nonNegativeInteger,
    scoredIntervalEndTick: nonNegativeInteger,
    rule: literalUnion(FTP_ASSESSMENT_RULES, "format"),
  }),
  (protocol, path) =>
    protocol.scoredIntervalEndTick - protocol.scoredIntervalStartTick < MIN_SCORED_INTERVAL_SECONDS
      ? [
          issue(
            keyPath(path, "scoredIntervalEndTick"),
            "range",
            "expected the scored interval to span at least 60 seconds",
          ),
        ]
      : [],
);

const rideContentFieldsParser: Parser<RideContent> = objectOf({
  workoutVersionId: workoutVersionIdParser,
  contentSchemaVersion: contentSchemaVersionParser,
  segments: arrayOf(segmentParser),
  timedInstructions: optionalOf(arrayOf(timedInstructionParser)),
  ftpAssessmentProtocol: optionalOf(ftpAssessmentProtocolParser),
  contentHash: sha256HexParser,
});

export function totalDurationSeconds(content: { readonly segments: readonly WorkoutSegment[] }) {
  let total = 0;
  for (const segment of content.segments) total += segment.durationSeconds;
  return total;
}

function contentChecks(content: RideContent, path: string): Issue[] {
  const issues: Issue[] = [];
  const segmentsPath = keyPath(path, "segments");
  if (content.contentSchemaVersion !== SUPPORTED_CONTENT_SCHEMA_VERSION) {
    issues.push(
      issue(
        keyPath(path, "contentSchemaVersion"),
        "unknown-version",
        "expected content schema version " + SUPPORTED_CONTENT_SCHEMA_VERSION,
      ),
    );
  }
  if (content.segments.length === 0) {
    issues.push(issue(segmentsPath, "range", "expected at least one segment"));
  }
  let expectedStart = 0;
  content.segments.forEach((segment, index) => {
    if (segment.startTick !== expectedStart) {
      issues.push(
        issue(
          keyPath(indexPath(segmentsPath, index), "startTick"),
          "range",
          "expected contiguous start tick " + expectedStart,
        ),
      );
    }
    // Measured from this segment's own start, so one gap is reported once.
    expectedStart = segment.startTick + segment.durationSeconds;
  });
  const total = totalDurationSeconds(content);
  if (
    content.segments.length > 0 &&
    (total < MIN_CONTENT_DURATION_SECONDS || total > MAX_CONTENT_DURATION_SECONDS)
  ) {
    issues.push(
      issue(segmentsPath, "range", "expected total duration between 60 and 21600 seconds"),
    );
  }
  const cuesPath = keyPath(path, "timedInstructions");
  content.timedInstructions?.forEach((cue, index) => {
    if (cue.tickSeconds > total) {
      issues.push(
        issue(
          keyPath(indexPath(cuesPath, index), "tickSeconds"),
          "range",
          "expected instruction tick within workout duration",
        ),
      );
    }
  });
  const protocol = content.ftpAssessmentProtocol;
  if (protocol !== undefined) {
    const protocolPath = keyPath(path, "ftpAssessmentProtocol");
    for (const field of ["scoredIntervalStartTick", "scoredIntervalEndTick"] as const) {
      if (protocol[field] > total) {
        issues.push(
          issue(
            keyPath(protocolPath, field),
            "range",
            "expected scored interval within workout duration",
          ),
        );
      }
    }
  }
  return issues;
}

/** Parses content; the hash is not verified here (see `verifyContentHash`). */
export const rideContentParser: Parser<RideContent> = refined(
  rideContentFieldsParser,
  contentChecks,
);
export const parseRideContent = atRoot(rideContentParser);

const copySegment = (s: WorkoutSegment): WorkoutSegment => ({
  startTick: s.startTick,
  durationSeconds: s.durationSeconds,
  startFtpPercent: s.startFtpPercent,
  endFtpPercent: s.endFtpPercent,
});
const copyInstruction = (c: TimedInstruction): TimedInstruction => ({
  tickSeconds: c.tickSeconds,
  text: c.text,
});
const copyProtocol = (p: FtpAssessmentProtocol): FtpAssessmentProtocol => ({
  protocolVersion: p.protocolVersion,
  scoredIntervalStartTick: p.scoredIntervalStartTick,
  scoredIntervalEndTick: p.scoredIntervalEndTick,
  rule: p.rule,
});

export function toWireRideContent(content: RideContent): RideContent {
  return {
    workoutVersionId: content.workoutVersionId,
    ...executionContentOf(content),
    contentHash: content.contentHash,
  };
}

export function executionContentOf(content: ExecutionContent): ExecutionContent {
  return {
    contentSchemaVersion: content.contentSchemaVersion,
    segments: content.segments.map(copySegment),
    ...(content.timedInstructions !== undefined && {
      timedInstructions: content.timedInstructions.map(copyInstruction),
    }),
    ...(content.ftpAssessmentProtocol !== undefined && {
      ftpAssessmentProtocol: copyProtocol(content.ftpAssessmentProtocol),
    }),
  };
}

export function computeContentHash(
  content: ExecutionContent,
  sha256Text: (text: string) => string,
): string {
  return canonicalSha256(executionContentOf(content), sha256Text);
}

export function verifyContentHash(
  content: RideContent,
  sha256Text: (text: string) => string,
): ValidationResult<RideContent> {
  return computeContentHash(content, sha256Text) === content.contentHash
    ? ok(content)
    : err([issue("$.contentHash", "ownership", "content hash does not match execution content")]);
}
