import { describe, expect, it } from "vitest";
import { bestEfforts, windows } from "./best-efforts";
import { powered, tick } from "./testing/journal-trace";

const five = (efforts: ReturnType<typeof bestEfforts>) => efforts.find((e) => e.seconds === 5);

describe("bestEfforts over the 5-second window", () => {
  const cases: [string, ReturnType<typeof powered>, ReadonlySet<number>, object | undefined][] = [
    ["a run of 4 valid seconds gives none", powered([300, 300, 300, 300]), new Set(), undefined],
    [
      "exactly 5 seconds",
      powered([100, 200, 300, 400, 500]),
      new Set(),
      { seconds: 5, start: 0, watts: 300 },
    ],
    [
      "equal windows: the earliest wins",
      powered([300, 300, 300, 300, 300, 100, 300, 300, 300, 300, 300]),
      new Set(),
      { start: 0, watts: 300 },
    ],
    [
      "the rolling sum drops the oldest second",
      powered([100, 100, 100, 100, 100, 500]),
      new Set(),
      { start: 1, watts: 180 },
    ],
    [
      "a second without power resets the run",
      powered([300, 300, 300, undefined, 300, 300, 300, 300]),
      new Set(),
      undefined,
    ],
    [
      "a break index resets the run",
      powered([300, 300, 300, 300, 300, 300]),
      new Set([3]),
      undefined,
    ],
    [
      "a break before a run of 5 keeps that run",
      powered([900, 300, 300, 300, 300, 300]),
      new Set([1]),
      { start: 1, watts: 300 },
    ],
    ["watts to one decimal", powered([100, 100, 100, 100, 101]), new Set(), { watts: 100.2 }],
    ["a 0 W run still counts", powered([0, 0, 0, 0, 0]), new Set(), { start: 0, watts: 0 }],
  ];
  it.each(cases)("%s", (_name, samples, breaks, expected) => {
    const effort = five(bestEfforts(samples, breaks));
    if (expected === undefined) expect(effort).toBeUndefined();
    else expect(effort).toMatchObject(expected);
  });

  it("a gap in workout ticks resets the run", () => {
    const samples = [0, 1, 2, 4, 5, 6, 7].map((t) => tick(t, 250));
    expect(five(bestEfforts(samples))).toBeUndefined();
    const joined = [0, 1, 2, 3, 4, 5, 6].map((t) => tick(t, 250));
    expect(five(bestEfforts(joined))).toEqual({ seconds: 5, start: 0, watts: 250 });
  });

  it("the start is the first tick of the best window, not its position", () => {
    const samples = [10, 11, 12, 13, 14, 15].map((t, i) => tick(t, i === 5 ? 400 : 200));
    expect(five(bestEfforts(samples))).toEqual({ seconds: 5, start: 11, watts: 240 });
  });
});

describe("bestEfforts over every window", () => {
  it("answers one entry per window a continuous run covers, in window order", () => {
    expect(windows).toEqual([5, 15, 30, 60, 120, 180, 300, 600, 900, 1200, 1800, 2700, 3600]);
    const samples = powered(Array.from({ length: 300 }, (_, i) => (i < 60 ? 300 : 200)));
    expect(bestEfforts(samples)).toEqual([
      { seconds: 5, start: 0, watts: 300 },
      { seconds: 15, start: 0, watts: 300 },
      { seconds: 30, start: 0, watts: 300 },
      { seconds: 60, start: 0, watts: 300 },
      { seconds: 120, start: 0, watts: 250 },
      { seconds: 180, start: 0, watts: 233.3 },
      { seconds: 300, start: 0, watts: 220 },
    ]);
  });
  it("answers nothing for an empty ride", () => {
    expect(bestEfforts([])).toEqual([]);
  });
});
