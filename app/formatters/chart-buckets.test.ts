import { describe, expect, it } from "vitest";
import { contentOf } from "../../domain/content/fixtures";
import {
  bucketTimelineTrace,
  downsampleMax,
  plannedProfileBuckets,
  profileBuckets,
  timelineCursorBucket,
} from "./chart-buckets";

const range = (length: number, at: (index: number) => number = (index) => index) =>
  Array.from({ length }, (_, index) => at(index));

describe("downsampleMax", () => {
  it.each([
    ["no buckets", [1, 2, 3], 0, []],
    ["negative n", [1, 2, 3], -2, []],
    ["empty", [], 5, []],
    ["one sample", [7], 5, [7]],
    ["as many as buckets", [3, 1, 2], 3, [3, 1, 2]],
    ["uneven last chunk", [1, 5, 2, 8, 3], 2, [5, 8]],
    ["missing and negative values read as 0", [null, -4, -1, null, 6, -2], 3, [0, 0, 6]],
  ] as const)("%s", (_name, values, n, buckets) => {
    expect(downsampleMax(values as readonly (number | null)[], n)).toEqual(buckets);
  });

  it("250 values into 120 use chunks of 3 and give 84 buckets", () => {
    const buckets = downsampleMax(range(250), 120);
    expect(buckets).toHaveLength(84);
    expect(buckets.slice(0, 3)).toEqual([2, 5, 8]);
    expect(buckets.at(-1)).toBe(249);
  });

  it("100 values into 120 are the values themselves", () => {
    expect(downsampleMax(range(100), 120)).toEqual(range(100));
  });
});

describe("profileBuckets", () => {
  it.each([
    ["drops the end point", [1, 2, 9], 5, [1, 2]],
    ["one sample is only the end point", [4], 3, []],
    ["empty", [], 3, []],
  ] as const)("%s", (_name, values, n, buckets) => {
    expect(profileBuckets(values as readonly number[], n)).toEqual(buckets);
  });
});

describe("plannedProfileBuckets", () => {
  it("one target per second, end point excluded, bucketed to maxima", () => {
    // 4 s at 50 %, then a 4 s ramp 100 → 140: seconds 0…7 plus the end point 8.
    const content = contentOf([
      [4, 50, 50],
      [4, 100, 140],
    ]);
    expect(plannedProfileBuckets(content, 10)).toEqual([50, 50, 50, 50, 100, 110, 120, 130]);
    expect(plannedProfileBuckets(content, 4)).toEqual([50, 50, 110, 130]);
    expect(plannedProfileBuckets(content, 0)).toEqual([]);
  });
});

describe("bucketTimelineTrace", () => {
  it("30 recorded values of a 3600-second workout into 120: one filled bucket then nulls", () => {
    const trace = bucketTimelineTrace(
      range(30, () => 200),
      3600,
      120,
    );
    expect(trace).toHaveLength(120);
    expect(trace[0]).toBe(200);
    expect(trace.slice(1).every((value) => value === null)).toBe(true);
  });

  it.each([
    ["no buckets", [1, 2], 10, 0, []],
    ["empty", [], 10, 2, [null, null]],
    ["a chunk of nulls is null", [null, null, 5, null], 4, 2, [null, 5]],
    ["clipped to the total", [1, 2, 3, 99], 3, 3, [1, 2, 3]],
    ["clipped to the values", [4, 6], 10, 2, [6, null]],
    ["a total below n keeps chunks of 1", [1, 2, 3], 2, 4, [1, 2, null, null]],
    ["uneven chunks", [1, 9, 3, 4, 8], 5, 2, [9, 8]],
    ["more chunks than buckets are cut", [1, 2, 3, 4, 5], 5, 2, [3, 5]],
  ] as const)("%s", (_name, values, total, n, buckets) => {
    expect(bucketTimelineTrace(values as readonly (number | null)[], total, n)).toEqual(buckets);
  });
});

describe("timelineCursorBucket", () => {
  it.each([
    [0, 3600, 120, 0],
    [29, 3600, 120, 0],
    [30, 3600, 120, 1],
    [3600, 3600, 120, 119],
    [3, 2, 4, 3],
    [5, 100, 0, 0],
  ])("second %s of %s into %s buckets is bucket %s", (seconds, total, n, bucket) => {
    expect(timelineCursorBucket(seconds, total, n)).toBe(bucket);
  });
});
