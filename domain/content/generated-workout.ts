// Turns an AI-generated workout proposal into checked content with its planned metrics. A proposal
// that breaks any rule is refused whole.
import { workoutVersionIdParser } from "../validation/identifiers";
import {
  arrayOf,
  atRoot,
  indexPath,
  integer,
  number,
  objectOf,
  string,
} from "../validation/parsers";
import { err, issue, ok, type Issue, type ValidationResult } from "../validation/result";
import { intensityFactorParser, secondsParser, tssParser } from "../validation/units";
import {
  plannedDurationSeconds,
  plannedIntensityFactor,
  plannedTss,
  zoneFocus,
} from "./planned-metrics";
import {
  computeContentHash,
  parseRideContent,
  SUPPORTED_CONTENT_SCHEMA_VERSION,
  type RideContent,
  type TimedInstruction,
  type WorkoutSegment,
} from "./ride-content";
import type { ZoneFocus } from "./zones";

export const GENERATED_WORKOUT_LIMITS = Object.freeze({
  nameLength: 120,
  descriptionLength: 2000,
  cueLength: 160,
  segments: 1000,
  cues: 1000,
});

export interface GeneratedWorkout {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly durationSeconds: number;
  readonly plannedTss: number;
  readonly plannedIntensityFactor: number;
  readonly zoneFocus: ZoneFocus;
  readonly content: RideContent;
}

export interface GeneratedWorkoutOptions {
  readonly id: unknown;
  readonly sha256: (text: string) => string;
}

const parseProposal = atRoot(
  objectOf({
    name: string,
    description: string,
    segments: arrayOf(
      objectOf({ durationSeconds: integer, startFtpPercent: number, endFtpPercent: number }),
    ),
    timedInstructions: arrayOf(objectOf({ tickSeconds: integer, text: string })),
  }),
);

const LINK = /<|https?:\/\//i;
const PROVISIONAL_HASH = "0".repeat(64);
const METRICS_OPTIONS = { ftpWatts: 100, intensityPercent: 100 };

function textIssues(text: string, limit: number, path: string): Issue[] {
  if (text.length > limit)
    return [issue(path, "range", "expected at most " + limit + " characters")];
  if (LINK.test(text)) return [issue(path, "format", "expected plain text without links")];
  return [];
}

export function buildGeneratedWorkout(
  proposal: unknown,
  options: GeneratedWorkoutOptions,
): ValidationResult<GeneratedWorkout> {
  const id = workoutVersionIdParser(options.id, "$.id");
  if (!id.ok) return id;
  const parsed = parseProposal(proposal);
  if (!parsed.ok) return parsed;
  const limits = GENERATED_WORKOUT_LIMITS;
  const name = parsed.value.name.trim();
  const description = parsed.value.description.trim();
  const cues = parsed.value.timedInstructions.map((cue) => ({
    tickSeconds: cue.tickSeconds,
    text: cue.text.trim(),
  }));

  const issues: Issue[] = [];
  if (name.length === 0) issues.push(issue("$.name", "format", "expected a non-empty name"));
  else issues.push(...textIssues(name, limits.nameLength, "$.name"));
  issues.push(...textIssues(description, limits.descriptionLength, "$.description"));
  cues.forEach((cue, index) => {
    const path = indexPath("$.timedInstructions", index) + ".text";
    if (cue.text.length === 0) issues.push(issue(path, "format", "expected a non-empty cue"));
    else issues.push(...textIssues(cue.text, limits.cueLength, path));
  });
  if (parsed.value.segments.length > limits.segments) {
    issues.push(issue("$.segments", "range", "too many segments"));
  }
  if (cues.length > limits.cues)
    issues.push(issue("$.timedInstructions", "range", "too many cues"));
  if (issues.length > 0) return err(issues);

  let startTick = 0;
  const segments: WorkoutSegment[] = parsed.value.segments.map((segment) => {
    const placed = { startTick, ...segment };
    startTick += segment.durationSeconds;
    return placed;
  });
  const sortedCues: TimedInstruction[] = [...cues].sort((a, b) => a.tickSeconds - b.tickSeconds);
  const draft = {
    workoutVersionId: id.value,
    contentSchemaVersion: SUPPORTED_CONTENT_SCHEMA_VERSION,
    segments,
    ...(sortedCues.length > 0 && { timedInstructions: sortedCues }),
    contentHash: PROVISIONAL_HASH,
  };
  const provisional = parseRideContent(draft);
  if (!provisional.ok) return provisional;
  const sealed = parseRideContent({
    ...draft,
    contentHash: computeContentHash(provisional.value, options.sha256),
  });
  if (!sealed.ok) return sealed;
  const content = sealed.value;

  const tss = tssParser(plannedTss(content, METRICS_OPTIONS), "$.tss");
  const factor = intensityFactorParser(
    plannedIntensityFactor(content, METRICS_OPTIONS),
    "$.intensityFactor",
  );
  const duration = secondsParser(plannedDurationSeconds(content), "$.durationSeconds");
  const metricIssues = [tss, factor, duration].flatMap((result) =>
    result.ok ? [] : result.issues,
  );
  if (!tss.ok || !factor.ok || !duration.ok) return err(metricIssues);

  return ok(
    Object.freeze({
      id: id.value,
      name,
      description,
      durationSeconds: duration.value,
      plannedTss: tss.value,
      plannedIntensityFactor: factor.value,
      zoneFocus: zoneFocus(content),
      content,
    }),
  );
}
