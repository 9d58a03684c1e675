// Long per-second series reduced to a fixed number of chart buckets.
import { expandTargetPercents, type SegmentedContent } from "../../domain/content/targets";

/**
 * Chunks of ceil(length / n) consecutive values, each its largest; missing values count as 0
 * and no bucket is below 0. At most n values are returned as they are.
 */
export function downsampleMax<T extends number | null>(
  values: readonly T[],
  n: number,
): (T | number)[] {
  if (n <= 0) return [];
  if (values.length <= n) return [...values];
  const chunk = Math.ceil(values.length / n);
  const buckets: number[] = [];
  for (let start = 0; start < values.length; start += chunk) {
    let largest = 0;
    const end = Math.min(values.length, start + chunk);
    for (let index = start; index < end; index++) largest = Math.max(largest, values[index] ?? 0);
    buckets.push(largest);
  }
  return buckets;
}

/** The series without its end point. */
export function profileBuckets<T extends number | null>(
  values: readonly T[],
  n: number,
): (T | number)[] {
  return downsampleMax(values.slice(0, -1), n);
}

/** One target percent per second of the workout, end point included, then bucketed. */
export function plannedProfileBuckets(content: SegmentedContent, n: number): number[] {
  return profileBuckets(expandTargetPercents(content), n);
}

/** Recorded values laid over the whole workout's timeline: null where nothing was recorded. */
export function bucketTimelineTrace(
  values: readonly (number | null)[],
  totalSeconds: number,
  n: number,
): (number | null)[] {
  if (n <= 0) return [];
  const chunk = Math.max(1, Math.ceil(totalSeconds / n));
  const limit = Math.min(values.length, totalSeconds);
  const buckets: (number | null)[] = [];
  for (let start = 0; start < limit; start += chunk) {
    let largest: number | null = null;
    const end = Math.min(limit, start + chunk);
    for (let index = start; index < end; index++) {
      const value = values[index];
      if (value !== null && value !== undefined && (largest === null || value > largest))
        largest = value;
    }
    buckets.push(largest);
  }
  while (buckets.length < n) buckets.push(null);
  return buckets.slice(0, n);
}

export function timelineCursorBucket(seconds: number, totalSeconds: number, n: number): number {
  const chunk = Math.max(1, Math.ceil(totalSeconds / n));
  return Math.min(Math.max(0, n - 1), Math.floor(seconds / chunk));
}
