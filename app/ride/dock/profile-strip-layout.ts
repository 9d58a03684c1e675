// The profile strip's chart as numbers: planned and ridden bars per bucket, the FTP line and
// the cursors, all in fractions of the chart so that drawing only scales them.
import { ftpZoneIndex } from "../../../domain/content/zones";
import type { SegmentedContent } from "../../../domain/content/targets";
import { bucketTimelineTrace, plannedProfileBuckets, timelineCursorBucket } from "../../formatters";

export const PROFILE_BUCKETS = 120;
export const MIN_BAR_PIXELS = 2;
export const PAST_BUCKET_OPACITY = 0.4;
export const ACTUAL_BAR_WIDTH_SHARE = 0.3;
export const FTP_GUTTER_PIXELS = 29;

export interface PlannedProfile {
  readonly buckets: readonly number[];
  readonly totalSeconds: number;
}

export function plannedProfile(content: SegmentedContent): PlannedProfile {
  const totalSeconds = content.segments.reduce((sum, item) => sum + item.durationSeconds, 0);
  return { buckets: plannedProfileBuckets(content, PROFILE_BUCKETS), totalSeconds };
}

/** Ridden power as percent of FTP per tick; nothing before the first recorded second. */
export function actualPercents(
  actualByTick: readonly (number | null)[],
  actualVersion: number,
  ftpWatts: number | null,
): readonly (number | null)[] {
  if (actualVersion === 0) return [];
  return actualByTick.map((watts) =>
    watts === null || watts === undefined || ftpWatts === null || ftpWatts <= 0
      ? null
      : (watts / ftpWatts) * 100,
  );
}

export interface StripBar {
  /** The planned bucket maximum, percent of FTP. */
  readonly planned: number;
  readonly plannedHeight: number;
  /** Index into the ride zone palette, or null for a bucket without a zone. */
  readonly zone: number | null;
  readonly past: boolean;
  readonly actualHeight: number | null;
}

export interface StripLayout {
  readonly bars: readonly StripBar[];
  readonly maximum: number;
  /** Height of the FTP line above the bottom, in pixels. */
  readonly ftpLineHeight: number;
  /** Bottom of the FTP label above the chart's bottom, in pixels. */
  readonly ftpLabelBottom: number;
  readonly progress: number;
  readonly seek: { readonly fraction: number; readonly back: boolean } | null;
}

export interface StripLayoutInput {
  readonly planned: PlannedProfile;
  readonly actual: readonly (number | null)[];
  readonly elapsedSeconds: number;
  readonly seek: { readonly tick: number; readonly back: boolean } | null;
  readonly height: number;
}

const barHeight = (value: number, maximum: number, height: number) =>
  Math.max(MIN_BAR_PIXELS, (value / maximum) * height);

export function layoutProfileStrip(input: StripLayoutInput): StripLayout {
  const { planned, elapsedSeconds, height } = input;
  const total = planned.totalSeconds;
  const count = planned.buckets.length;
  const actual = bucketTimelineTrace(input.actual, total, count);
  const cursor = timelineCursorBucket(elapsedSeconds, total, count);
  const maximum = Math.max(100, ...planned.buckets, ...actual.map((value) => value ?? 0));
  const bars = planned.buckets.map((value, index) => {
    const ridden = actual[index] ?? null;
    return {
      planned: value,
      plannedHeight: barHeight(value, maximum, height),
      zone: Number.isFinite(value) ? ftpZoneIndex(value) : null,
      past: index < cursor,
      actualHeight: ridden === null ? null : barHeight(ridden, maximum, height),
    };
  });
  const ftpLineHeight = (100 / maximum) * height;
  const seek =
    input.seek !== null && total > 0
      ? { fraction: Math.min(1, input.seek.tick / total), back: input.seek.back }
      : null;
  return {
    bars,
    maximum,
    ftpLineHeight,
    ftpLabelBottom: Math.min(ftpLineHeight - 7, height - 14),
    progress: total <= 0 ? 0 : Math.min(1, elapsedSeconds / total),
    seek,
  };
}
