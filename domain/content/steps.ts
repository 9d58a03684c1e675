// Display steps: the segments as the rider sees them, with segments of two seconds or less merged
// into a neighbour. Screens ask on every render, so each content object's list is kept.
import type { WorkoutSegment } from "./ride-content";
import type { SegmentedContent } from "./targets";

export interface WorkoutStep {
  readonly index: number;
  readonly startTick: number;
  readonly durationSeconds: number;
  readonly startFtpPercent: number;
  readonly endFtpPercent: number;
}

const SHORT_SEGMENT_SECONDS = 2;

const remembered = new WeakMap<object, readonly WorkoutStep[]>();

type Span = Omit<WorkoutStep, "index">;

function buildSteps(segments: readonly WorkoutSegment[]): readonly WorkoutStep[] {
  const reversed: Span[] = [];
  let i = segments.length - 1;
  while (i >= 0) {
    const segment = segments[i]!;
    const short = segment.durationSeconds <= SHORT_SEGMENT_SECONDS;
    if (i === segments.length - 1 && short && segments.length > 1) {
      // A short last segment joins its predecessor, which keeps its own percents.
      const previous = segments[i - 1]!;
      reversed.push({
        startTick: previous.startTick,
        durationSeconds: previous.durationSeconds + segment.durationSeconds,
        startFtpPercent: previous.startFtpPercent,
        endFtpPercent: previous.endFtpPercent,
      });
      i -= 2;
      continue;
    }
    const following = reversed[reversed.length - 1];
    if (short && following !== undefined) {
      // Any other short segment joins the step that follows it, taking that step's percents.
      reversed[reversed.length - 1] = {
        startTick: segment.startTick,
        durationSeconds: segment.durationSeconds + following.durationSeconds,
        startFtpPercent: following.startFtpPercent,
        endFtpPercent: following.endFtpPercent,
      };
    } else {
      reversed.push({
        startTick: segment.startTick,
        durationSeconds: segment.durationSeconds,
        startFtpPercent: segment.startFtpPercent,
        endFtpPercent: segment.endFtpPercent,
      });
    }
    i -= 1;
  }
  return Object.freeze(
    reversed.reverse().map((span, position) => Object.freeze({ index: position + 1, ...span })),
  );
}

export function workoutSteps(content: SegmentedContent): readonly WorkoutStep[] {
  let steps = remembered.get(content);
  if (steps === undefined) {
    steps = buildSteps(content.segments);
    remembered.set(content, steps);
  }
  return steps;
}
