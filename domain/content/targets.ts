// Target power arithmetic shared by the engine, the cockpit and the screens.
import { totalDurationSeconds, type WorkoutSegment } from "./ride-content";

export interface SegmentedContent {
  readonly segments: readonly WorkoutSegment[];
}

export interface TargetOptions {
  readonly ftpWatts: number;
  /** 100 rides the workout as written. */
  readonly intensityPercent: number;
}

/** Rounded to the nearest watt, halves upward. */
export function wattsForFtpPercent(
  percent: number,
  ftpWatts: number,
  intensityPercent: number,
): number {
  return Math.round((percent * ftpWatts * intensityPercent) / 10_000);
}

function percentWithin(segment: WorkoutSegment, tick: number): number {
  const { startFtpPercent: start, endFtpPercent: end } = segment;
  return start + ((end - start) * (tick - segment.startTick)) / segment.durationSeconds;
}

/** Target percent at a tick (fractional ticks interpolate too); segments run in start order. */
export function ftpPercentAt(content: SegmentedContent, tick: number): number {
  const segments = content.segments;
  const count = segments.length;
  if (count === 0) return 0;
  const first = segments[0]!;
  if (tick <= first.startTick) return first.startFtpPercent;
  const last = segments[count - 1]!;
  if (tick >= last.startTick + last.durationSeconds) return last.endFtpPercent;
  // The last segment whose start is at or before the tick.
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (segments[middle]!.startTick <= tick) low = middle;
    else high = middle - 1;
  }
  return percentWithin(segments[low]!, tick);
}

/**
 * `ftpPercentAt` of every tick 0 … count − 1, walking the segments once instead of searching them
 * for every tick.
 */
export function percentsPerTick(content: SegmentedContent, count: number): Float64Array {
  const out = new Float64Array(Math.max(0, count));
  const segments = content.segments;
  const n = segments.length;
  if (n === 0) return out;
  const first = segments[0]!;
  const last = segments[n - 1]!;
  const lastEnd = last.startTick + last.durationSeconds;
  let cursor = 0;
  for (let tick = 0; tick < count; tick++) {
    if (tick <= first.startTick) out[tick] = first.startFtpPercent;
    else if (tick >= lastEnd) out[tick] = last.endFtpPercent;
    else {
      while (cursor + 1 < n && segments[cursor + 1]!.startTick <= tick) cursor++;
      out[tick] = percentWithin(segments[cursor]!, tick);
    }
  }
  return out;
}

export function targetWattsAt(content: SegmentedContent, tick: number, options: TargetOptions) {
  return wattsForFtpPercent(
    ftpPercentAt(content, tick),
    options.ftpWatts,
    options.intensityPercent,
  );
}

/** One value per tick 0, 1, …, total duration (duration + 1 values). */
export function expandTargetPercents(content: SegmentedContent): readonly number[] {
  return Object.freeze(Array.from(percentsPerTick(content, totalDurationSeconds(content) + 1)));
}

export function expandTargetWatts(
  content: SegmentedContent,
  options: TargetOptions,
): readonly number[] {
  const percents = percentsPerTick(content, totalDurationSeconds(content) + 1);
  return Object.freeze(
    Array.from(percents, (percent) =>
      wattsForFtpPercent(percent, options.ftpWatts, options.intensityPercent),
    ),
  );
}
