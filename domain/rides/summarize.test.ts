import { describe, expect, it } from "vitest";
import { withoutOverwrittenSamples } from "./overwritten-samples";
import { aerobicDrift, meetsTarget, summarize } from "./summarize";
import { T0, happening, lines, powered, tick } from "./testing/journal-trace";

const FTP = 200;
const noSegments = { segments: [] };
const fiveSecond = (summary: ReturnType<typeof summarize>) =>
  summary.best.find((effort) => effort.seconds === 5);

describe("summarize breaks continuity", () => {
  const six = powered([250, 250, 250, 250, 250, 250]);
  const cases: [string, Parameters<typeof lines>[0], Record<number, number>, boolean][] = [
    ["a gap of exactly 1500 ms keeps the run", six, { 3: 500 }, true],
    ["a gap of 1501 ms breaks it", six, { 3: 501 }, false],
    [
      "a paused event breaks it",
      [...six.slice(0, 3), happening("paused"), happening("resumed"), ...six.slice(3)],
      {},
      false,
    ],
    [
      "a jumped event breaks it",
      [...six.slice(0, 3), happening("jumped", { activeSeconds: 3 }), ...six.slice(3)],
      {},
      false,
    ],
    [
      "other events do not",
      [...six.slice(0, 3), happening("erg-off"), happening("intensity-changed"), ...six.slice(3)],
      {},
      true,
    ],
  ];
  it.each(cases)("%s", (_name, effects, delays, continuous) => {
    const effort = fiveSecond(summarize(noSegments, FTP, lines(effects, delays)));
    if (continuous) expect(effort).toEqual({ seconds: 5, start: 0, watts: 250 });
    else expect(effort).toBeUndefined();
  });
});

describe("summarize changes", () => {
  it("starts a change at the first sample and at every new intensity, mode or tick jump", () => {
    const effects = [
      tick(0, 200),
      tick(1, 200),
      tick(2, 200, { intensityPercent: 105, targetWatts: 210 }),
      tick(3, 200, { intensityPercent: 105, targetWatts: 220 }),
      tick(4, 200, { intensityPercent: 105, ergOn: false }),
      tick(9, 200, { intensityPercent: 105, ergOn: false }),
    ];
    expect(summarize(noSegments, FTP, lines(effects)).changes).toEqual([
      { tick: 0, intensity: 100, target: 200, erg: 1 },
      { tick: 2, intensity: 105, target: 210, erg: 1 },
      { tick: 4, intensity: 105, target: 200, erg: 0 },
      { tick: 9, intensity: 105, target: 200, erg: 0 },
    ]);
  });
});

describe("summarize zones, valid and matched", () => {
  it("counts powered seconds per zone, and only powered seconds near target as matched", () => {
    // FTP 200: 50 % zone 1, 75 % zone 2, 100 % zone 4, 105 % zone 4, 106 % zone 5, 200 % zone 7.
    const effects = [100, 150, 200, 210, 212, 400, undefined, 190, 189].map((p, i) => tick(i, p));
    const summary = summarize(noSegments, FTP, lines(effects));
    expect(summary.zones).toEqual([1, 1, 0, 4, 1, 0, 1]);
    expect(summary.valid).toBe(8);
    expect(summary.matched).toBe(3); // 200, 210, 190
  });
  it.each([
    [200, 210, true],
    [200, 211, false],
    [200, 190, true],
    [200, 189, false],
    [0, 0, true],
    [200, undefined, false],
  ])("target %s, power %s: matched %s", (target, power, expected) => {
    expect(meetsTarget(tick(0, power, { targetWatts: target }))).toBe(expected);
  });
});

describe("summarize intervals and trace", () => {
  it("gives one statistic per segment from a cursor over the samples", () => {
    const effects = [
      tick(0, 100, { cadenceRpm: 80 }),
      tick(1, 101, { cadenceRpm: 81 }),
      tick(2, undefined),
      tick(3, 300, { heartRateBpm: 140, targetWatts: 300 }),
      tick(4, 301, { heartRateBpm: 141, targetWatts: 300 }),
    ];
    const content = {
      segments: [
        { startTick: 0, durationSeconds: 3 },
        { startTick: 3, durationSeconds: 4 },
        { startTick: 7, durationSeconds: 2 },
      ],
    };
    expect(summarize(content, FTP, lines(effects)).intervals).toEqual([
      {
        start: 0,
        duration: 3,
        active: 3,
        valid: 2,
        matched: 0,
        target: 200,
        watts: 101,
        rpm: 81,
        bpm: null,
      },
      {
        start: 3,
        duration: 4,
        active: 2,
        valid: 2,
        matched: 2,
        target: 300,
        watts: 301,
        rpm: null,
        bpm: 141,
      },
      {
        start: 7,
        duration: 2,
        active: 0,
        valid: 0,
        matched: 0,
        target: null,
        watts: null,
        rpm: null,
        bpm: null,
      },
    ]);
  });
  it("buckets the trace by 10 ticks up to the last sample, the last bucket shorter", () => {
    const summary = summarize(noSegments, FTP, lines(powered(Array(23).fill(200))));
    expect(summary.trace.map((b) => [b.start, b.duration, b.active])).toEqual([
      [0, 10, 10],
      [10, 10, 10],
      [20, 3, 3],
    ]);
  });
  it("an empty journal gives an empty summary", () => {
    expect(summarize({ segments: [{ startTick: 0, durationSeconds: 60 }] }, FTP, [])).toEqual({
      intervals: [
        {
          start: 0,
          duration: 60,
          active: 0,
          valid: 0,
          matched: 0,
          target: null,
          watts: null,
          rpm: null,
          bpm: null,
        },
      ],
      trace: [],
      best: [],
      changes: [],
      zones: [0, 0, 0, 0, 0, 0, 0],
      drift: null,
      valid: 0,
      matched: 0,
    });
  });
});

describe("summarize reads only the samples a rewind did not overwrite", () => {
  it("drops the seconds recorded again after a rewind", () => {
    const journal = lines([
      tick(0, 100),
      tick(1, 100),
      tick(2, 100),
      happening("jumped", { activeSeconds: 1 }),
      tick(1, 300, { workoutTick: 1 }),
      tick(2, 300, { workoutTick: 2 }),
    ]);
    expect(withoutOverwrittenSamples(journal).map((l) => l.effect)).toEqual([
      tick(0, 100),
      happening("jumped", { activeSeconds: 1 }),
      tick(1, 300),
      tick(2, 300),
    ]);
    const summary = summarize(noSegments, FTP, journal);
    expect(summary.valid).toBe(3);
    expect(summary.trace[0]).toMatchObject({ active: 3, watts: 233 });
  });
  it("drops a re-recorded second even without a jump", () => {
    const journal = lines([tick(0, 1), tick(1, 2), tick(2, 3), tick(1, 4), tick(2, 5)]);
    expect(
      withoutOverwrittenSamples(journal).map(
        (l) => l.effect.kind === "journalSample" && l.effect.powerWatts,
      ),
    ).toEqual([1, 4, 5]);
  });
});

describe("aerobic drift", () => {
  const ride = (n: number, hasHeartRate: (i: number) => boolean, secondBpm = 110) =>
    Array.from({ length: n }, (_, i) =>
      tick(
        i,
        200,
        hasHeartRate(i) ? { heartRateBpm: i < Math.floor(n / 2) ? 100 : secondBpm } : {},
      ),
    );
  it.each([
    ["1199 samples", ride(1199, () => true), null],
    ["1200 samples with full heart rate", ride(1200, () => true), 9.1],
    ["1200 samples, no drift", ride(1200, () => true, 100), 0],
    [
      "1200 samples, heart rate in 89 % of the second half",
      ride(1200, (i) => i < 600 || i >= 666),
      null,
    ],
    ["1200 samples, heart rate in 90 % of the first half", ride(1200, (i) => i >= 60), 9.1],
  ] as const)("%s: %s", (_name, samples, expected) => {
    expect(aerobicDrift(samples)).toBe(expected);
    expect(summarize(noSegments, FTP, lines(samples)).drift).toBe(expected);
  });
  it("the halves split at floor(n / 2)", () => {
    // 1201 samples: the first 600 at 100 bpm, the 601 others at 125 bpm.
    const samples = Array.from({ length: 1201 }, (_, i) =>
      tick(i, 200, { heartRateBpm: i < 600 ? 100 : 125 }),
    );
    expect(aerobicDrift(samples)).toBe(20);
  });
});

it("uses the wall time of the journal lines, not their count", () => {
  const journal = [tick(0, 250), tick(1, 250), tick(2, 250), tick(3, 250), tick(4, 250)].map(
    (effect, i) => ({
      wallMs: T0 + i * 1400,
      effect,
    }),
  );
  expect(fiveSecond(summarize(noSegments, FTP, journal))).toEqual({
    seconds: 5,
    start: 0,
    watts: 250,
  });
});
