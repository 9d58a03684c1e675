import { describe, expect, it } from "vitest";
import { contentOf } from "./fixtures";
import {
  plannedAverageFtpPercent,
  plannedDurationSeconds,
  plannedIntensityFactor,
  plannedKilojoules,
  plannedNormalizedPowerWatts,
  plannedPeakFtpPercent,
  plannedTimeInZoneSeconds,
  plannedTss,
  zoneFocus,
} from "./planned-metrics";
import { ftpZoneIndex, immutableZoneSeconds, zoneFocusParser } from "./zones";

const minutes = (count: number) => count * 60;

describe("planned metrics", () => {
  it("a constant hour at 100 % at FTP 200", () => {
    const content = contentOf([[3600, 100, 100]]);
    const at = { ftpWatts: 200, intensityPercent: 100 };
    expect(plannedDurationSeconds(content)).toBe(3600);
    expect(plannedNormalizedPowerWatts(content, at)).toBe(200);
    expect(plannedIntensityFactor(content, at)).toBe(1);
    expect(plannedTss(content, at)).toBe(100);
    expect(plannedKilojoules(content, at)).toBe(720);
    expect(plannedAverageFtpPercent(content)).toBe(100);
    expect(plannedPeakFtpPercent(content)).toBe(100);
  });

  it("a warm-up, ramp and block: averages, peak and energy from the segment areas", () => {
    const content = contentOf([
      [60, 50, 50],
      [60, 50, 100],
      [60, 100, 100],
    ]);
    expect(plannedAverageFtpPercent(content)).toBe(75);
    expect(plannedPeakFtpPercent(content)).toBe(100);
    expect(plannedKilojoules(content, { ftpWatts: 200, intensityPercent: 100 })).toBe(27);
    expect(plannedKilojoules(content, { ftpWatts: 200, intensityPercent: 50 })).toBe(13.5);
  });

  it("30 seconds on and 30 off: normalized power over the 31 rolling means", () => {
    const content = contentOf([
      [30, 100, 100],
      [30, 0, 0],
    ]);
    const at = { ftpWatts: 100, intensityPercent: 100 };
    // Means 100·j/30 for j = 30 … 0; Σ j⁴ over 0 … 30 is 5,273,999.
    const expected = 100 * (5_273_999 / (30 ** 4 * 31)) ** 0.25;
    const np = plannedNormalizedPowerWatts(content, at)!;
    expect(np).toBeCloseTo(expected, 9);
    expect(np).toBeCloseTo(67.698, 3);
    expect(plannedIntensityFactor(content, at)).toBeCloseTo(expected / 100, 9);
    expect(plannedTss(content, at)).toBeCloseTo(
      ((60 * expected * (expected / 100)) / 360_000) * 100,
      9,
    );
  });

  it("needs 30 planned seconds for normalized power", () => {
    const at = { ftpWatts: 100, intensityPercent: 100 };
    const short = contentOf([[29, 200, 200]]);
    expect(plannedNormalizedPowerWatts(short, at)).toBeNull();
    expect(plannedIntensityFactor(short, at)).toBeNull();
    expect(plannedTss(short, at)).toBeNull();
    expect(plannedNormalizedPowerWatts(contentOf([[30, 200, 200]]), at)).toBe(200);
    expect(
      plannedNormalizedPowerWatts(contentOf([[30, 200, 200]]), {
        ftpWatts: 100,
        intensityPercent: 50,
      }),
    ).toBe(100);
  });

  it("peak and average of an empty plan are 0", () => {
    expect(plannedPeakFtpPercent({ segments: [] })).toBe(0);
    expect(plannedAverageFtpPercent({ segments: [] })).toBe(0);
  });
});

describe("zones", () => {
  it.each([
    [0, 0],
    [54.999, 0],
    [55, 1],
    [75, 1],
    [75.01, 2],
    [90, 2],
    [105, 3],
    [105.5, 4],
    [120, 4],
    [150, 5],
    [150.01, 6],
    [300, 6],
  ])("%d %% is zone index %d", (percent, zone) => {
    expect(ftpZoneIndex(percent)).toBe(zone);
  });

  it("zone seconds are always seven frozen numbers", () => {
    const short = immutableZoneSeconds([1, 2]);
    expect(short).toEqual([1, 2, 0, 0, 0, 0, 0]);
    expect(Object.isFrozen(short)).toBe(true);
    expect(immutableZoneSeconds([1, 2, 3, 4, 5, 6, 7, 8])).toEqual([1, 2, 3, 4, 5, 6, 7]);
  });

  it("time in zone counts every planned second at the given intensity", () => {
    const content = contentOf([
      [60, 50, 50],
      [60, 50, 110],
      [60, 100, 100],
    ]);
    // On the ramp tick t plans t − 10 %: Z1 up to tick 64, Z2 to 85, Z3 to 100, Z4 to 115, Z5 to 119.
    expect(plannedTimeInZoneSeconds(content, { intensityPercent: 100 })).toEqual([
      60 + 5,
      21,
      15,
      15 + 60,
      4,
      0,
      0,
    ]);
    // At 50 % intensity the same plan rides 25–54.5 %, all of it in Z1.
    expect(plannedTimeInZoneSeconds(content, { intensityPercent: 50 })).toEqual([
      180, 0, 0, 0, 0, 0, 0,
    ]);
    expect(
      plannedTimeInZoneSeconds(contentOf([[3600, 100, 100]]), { intensityPercent: 90 }),
    ).toEqual([0, 0, 3600, 0, 0, 0, 0]);
  });

  it.each([
    [
      "56 min at 50 % with 4 min at 130 %",
      [
        [minutes(56), 50, 50],
        [minutes(4), 130, 130],
      ],
      6,
    ],
    [
      "a tie goes to the higher zone",
      [
        [minutes(30), 80, 80],
        [minutes(30), 100, 100],
      ],
      4,
    ],
    [
      "mostly zone 1 with no hard part",
      [
        [minutes(60), 40, 40],
        [minutes(10), 100, 100],
      ],
      1,
    ],
    [
      "mostly zone 1 with a short zone 7 part",
      [
        [minutes(50), 50, 50],
        [minutes(3), 200, 200],
      ],
      7,
    ],
    [
      "zone 5 at exactly 5 %",
      [
        [minutes(57), 50, 50],
        [minutes(3), 110, 110],
      ],
      5,
    ],
    [
      "exactly a quarter above zone 1",
      [
        [minutes(45), 50, 50],
        [minutes(15), 60, 60],
      ],
      2,
    ],
    [
      "just under a quarter above zone 1",
      [
        [minutes(46), 50, 50],
        [minutes(14), 60, 60],
      ],
      1,
    ],
    [
      "the busiest zone above zone 1",
      [
        [minutes(20), 50, 50],
        [minutes(25), 70, 70],
        [minutes(15), 125, 125],
      ],
      2,
    ],
  ] as const)("zoneFocus: %s", (_name, tuples, focus) => {
    expect(zoneFocus(contentOf(tuples))).toBe(focus);
  });

  it.each([
    [1, true],
    [7, true],
    [0, false],
    [8, false],
    [3.5, false],
    ["3", false],
    [null, false],
  ])("zoneFocusParser(%j)", (value, accepted) => {
    expect(zoneFocusParser(value, "$.zoneFocus")).toEqual(
      accepted
        ? { ok: true, value }
        : {
            ok: false,
            issues: [
              { path: "$.zoneFocus", code: "range", message: "expected a zone focus from 1 to 7" },
            ],
          },
    );
  });
});
