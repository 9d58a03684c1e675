import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { contentOf, rideContentArbitrary, type SegmentTuple } from "./fixtures";
import { workoutSteps } from "./steps";
import {
  expandTargetPercents,
  expandTargetWatts,
  ftpPercentAt,
  percentsPerTick,
  targetWattsAt,
  wattsForFtpPercent,
} from "./targets";

describe("targets", () => {
  const ramp = contentOf([[100, 50, 100]]);
  const two = contentOf([
    [60, 50, 50],
    [60, 100, 120],
  ]);

  it.each([
    ["the middle of a ramp", ramp, 50, 75],
    ["a fractional tick", ramp, 25.5, 62.75],
    ["before the first segment", ramp, -3, 50],
    ["the end of the last segment", ramp, 100, 100],
    ["after the last segment", ramp, 1000, 100],
    ["a segment boundary takes the new segment's start", two, 60, 100],
    ["just before a boundary", two, 59.5, 50],
    ["inside the second ramp", two, 90, 110],
  ])("ftpPercentAt at %s", (_name, content, tick, percent) => {
    expect(ftpPercentAt(content, tick)).toBe(percent);
  });

  it("answers 0 without segments", () => {
    expect(ftpPercentAt({ segments: [] }, 5)).toBe(0);
  });

  it.each([
    [75, 250, 100, 188],
    [50, 201, 100, 101],
    [100, 200, 110, 220],
    [33.3, 250, 95, 79],
  ])("wattsForFtpPercent(%d, %d, %d) = %d", (percent, ftp, intensity, watts) => {
    expect(wattsForFtpPercent(percent, ftp, intensity)).toBe(watts);
  });

  it("targetWattsAt applies FTP and intensity to the planned percent", () => {
    expect(targetWattsAt(ramp, 50, { ftpWatts: 250, intensityPercent: 100 })).toBe(188);
    expect(targetWattsAt(two, 90, { ftpWatts: 200, intensityPercent: 90 })).toBe(198);
  });

  it("expands one frozen value per tick including the end", () => {
    const percents = expandTargetPercents(two);
    expect(percents).toHaveLength(121);
    expect([percents[0], percents[59], percents[60], percents[90], percents[120]]).toEqual([
      50, 50, 100, 110, 120,
    ]);
    expect(Object.isFrozen(percents)).toBe(true);
    const watts = expandTargetWatts(two, { ftpWatts: 200, intensityPercent: 100 });
    expect([watts[0], watts[60], watts[120]]).toEqual([100, 200, 240]);
    expect(Object.isFrozen(watts)).toBe(true);
  });

  it("walks the segments to the same percents as ftpPercentAt", () => {
    fc.assert(
      fc.property(rideContentArbitrary, (content) => {
        const total = content.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
        const walked = percentsPerTick(content, total + 2);
        for (let tick = 0; tick < total + 2; tick++)
          expect(walked[tick]).toBe(ftpPercentAt(content, tick));
      }),
      { numRuns: 100 },
    );
  });
});

describe("workoutSteps", () => {
  const P1 = [50, 60] as const;
  const P2 = [70, 80] as const;
  const P3 = [90, 100] as const;
  const seg = (duration: number, [start, end]: readonly [number, number]): SegmentTuple => [
    duration,
    start,
    end,
  ];
  const step = (
    index: number,
    startTick: number,
    durationSeconds: number,
    [start, end]: readonly [number, number],
  ) => ({
    index,
    startTick,
    durationSeconds,
    startFtpPercent: start,
    endFtpPercent: end,
  });

  it.each([
    [
      "a short middle segment joins the following one",
      [seg(300, P1), seg(2, P2), seg(300, P3)],
      [step(1, 0, 300, P1), step(2, 300, 302, P3)],
    ],
    [
      "a short last segment joins its predecessor",
      [seg(300, P1), seg(2, P2)],
      [step(1, 0, 302, P1)],
    ],
    [
      "two short segments in a row join the following one",
      [seg(300, P1), seg(1, P2), seg(2, P2), seg(300, P3)],
      [step(1, 0, 300, P1), step(2, 300, 303, P3)],
    ],
    ["a short first segment joins the second", [seg(2, P1), seg(300, P2)], [step(1, 0, 302, P2)]],
    [
      "a short last segment after a short one keeps the short one's percents",
      [seg(300, P1), seg(2, P2), seg(1, P3)],
      [step(1, 0, 300, P1), step(2, 300, 3, P2)],
    ],
    ["a lone short segment stays", [seg(2, P1)], [step(1, 0, 2, P1)]],
    [
      "three seconds is not short",
      [seg(300, P1), seg(3, P2)],
      [step(1, 0, 300, P1), step(2, 300, 3, P2)],
    ],
  ])("%s", (_name, tuples, steps) => {
    expect(workoutSteps(contentOf(tuples))).toEqual(steps);
  });

  it("answers the same frozen list again for the same content object", () => {
    const content = contentOf([
      [300, 50, 50],
      [2, 60, 60],
      [300, 70, 70],
    ]);
    const first = workoutSteps(content);
    expect(workoutSteps(content)).toBe(first);
    expect(Object.isFrozen(first) && Object.isFrozen(first[0])).toBe(true);
    const twin = contentOf([
      [300, 50, 50],
      [2, 60, 60],
      [300, 70, 70],
    ]);
    expect(workoutSteps(twin)).not.toBe(first);
    expect(workoutSteps(twin)).toEqual(first);
  });
});
