import { describe, expect, it } from "vitest";
import { createRideMetricsAccumulator, type ActiveSecondReadings } from "./ride-metrics";

function metricsOf(seconds: readonly ActiveSecondReadings[]) {
  const accumulator = createRideMetricsAccumulator();
  for (const second of seconds) accumulator.addActiveSecond(second);
  return accumulator.snapshot();
}

const watts = (...values: number[]) => values.map((powerWatts) => ({ powerWatts }));
const repeat = (count: number, reading: ActiveSecondReadings) =>
  Array.from({ length: count }, () => reading);

describe("the ride metrics accumulator", () => {
  it("has nothing to say before the first second", () => {
    const empty = metricsOf([]);
    expect(empty).toMatchObject({
      activeSeconds: 0,
      averagePowerWatts: null,
      normalizedPowerWatts: null,
      maxPowerWatts: null,
      kilojoules: 0,
      averageCadenceRpm: null,
      maxHeartRateBpm: null,
    });
    expect(empty.completionRatio(0)).toBe(0);
    expect(empty.completionRatio(60)).toBe(0);
    expect(empty.bestRollingAverageWatts(1)).toBeNull();
  });

  it("normalized power needs 30 seconds", () => {
    expect(metricsOf(repeat(29, { powerWatts: 200 })).normalizedPowerWatts).toBeNull();
    const thirty = metricsOf(repeat(30, { powerWatts: 200 }));
    expect(thirty.normalizedPowerWatts).toBe(200);
    expect(thirty.intensityFactor(200)).toBe(1);
    expect(thirty.tss(200)).toBeCloseTo((30 / 3600) * 100, 10);
    expect(thirty.intensityFactor(0)).toBeNull();
    expect(thirty.tss(0)).toBeNull();
  });

  it("normalized power is the fourth-power mean of the 30-second rolling mean", () => {
    const seconds = [...repeat(30, { powerWatts: 100 }), ...repeat(30, { powerWatts: 300 })];
    const rolling = Array.from({ length: 31 }, (_, k) => (100 * (30 - k) + 300 * k) / 30);
    const expected = Math.pow(rolling.reduce((sum, p) => sum + p ** 4, 0) / rolling.length, 0.25);
    expect(metricsOf(seconds).normalizedPowerWatts).toBeCloseTo(expected, 9);
  });

  it("a second without power counts 0 W; the average is null until some second has power", () => {
    expect(metricsOf([{}, {}]).averagePowerWatts).toBeNull();
    expect(metricsOf([{}, {}]).maxPowerWatts).toBeNull();
    const mixed = metricsOf([{}, { powerWatts: 300 }, { cadenceRpm: 90 }]);
    expect(mixed).toMatchObject({
      activeSeconds: 3,
      averagePowerWatts: 100,
      maxPowerWatts: 300,
      kilojoules: 0.3,
      averageCadenceRpm: 90,
      maxCadenceRpm: 90,
      averageHeartRateBpm: null,
    });
    expect(mixed.timeInZoneSeconds(200)).toEqual([2, 0, 0, 0, 0, 1, 0]);
  });

  it("cadence and heart rate average over the seconds that had them", () => {
    const m = metricsOf([
      { cadenceRpm: 80, heartRateBpm: 120 },
      { heartRateBpm: 150 },
      { cadenceRpm: 100 },
    ]);
    expect(m).toMatchObject({
      averageCadenceRpm: 90,
      maxCadenceRpm: 100,
      averageHeartRateBpm: 135,
      maxHeartRateBpm: 150,
    });
  });

  it.each([
    [109, 0],
    [110, 1],
    [300, 5],
    [301, 6],
  ])("%s W at FTP 200 falls in zone index %s (edges at 55 %% and 150 %%)", (power, zone) => {
    const zones = metricsOf(watts(power)).timeInZoneSeconds(200);
    expect(zones?.indexOf(1)).toBe(zone);
  });

  it("time in zone needs a positive FTP", () => {
    expect(metricsOf(watts(100)).timeInZoneSeconds(0)).toBeNull();
  });

  it("completion ratio is capped at 1", () => {
    const m = metricsOf(repeat(90, {}));
    expect(m.completionRatio(180)).toBe(0.5);
    expect(m.completionRatio(60)).toBe(1);
  });

  describe("best rolling averages", () => {
    const m = metricsOf(watts(100, 200, 400, 100, 300, 300));
    it.each([
      ["a 2-second window", [2], 300],
      ["the whole ride", [6], 233.33333333333334],
      ["a zero duration", [0], null],
      ["a window longer than the ride", [7], null],
      ["a fractional duration", [1.5], null],
    ] as const)("%s", (_name, [duration], expected) => {
      expect(m.bestRollingAverageWatts(duration)).toBe(expected);
    });
    it.each([
      ["inside [3, 6)", [2, 3, 6], 300],
      ["inside [0, 2)", [2, 0, 2], 150],
      ["a range shorter than the window", [3, 4, 6], null],
      ["a range past the seconds added", [2, 4, 7], null],
      ["a negative start", [1, -1, 3], null],
      ["an end before the start", [1, 3, 2], null],
    ] as const)("%s", (_name, [duration, from, to], expected) => {
      expect(m.bestRollingAverageWattsWithin(duration, from, to)).toBe(expected);
    });
  });

  it("a snapshot keeps its figures when more seconds arrive", () => {
    const accumulator = createRideMetricsAccumulator();
    for (const second of watts(100, 200)) accumulator.addActiveSecond(second);
    const before = accumulator.snapshot();
    accumulator.addActiveSecond({ powerWatts: 900 });
    expect(before.bestRollingAverageWatts(1)).toBe(200);
    expect(before.timeInZoneSeconds(200)).toEqual([1, 0, 0, 1, 0, 0, 0]);
    expect(accumulator.snapshot().bestRollingAverageWatts(1)).toBe(900);
    expect(Object.isFrozen(before)).toBe(true);
  });
});
