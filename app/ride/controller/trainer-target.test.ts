import { describe, expect, it } from "vitest";
import { encodeSetTargetPower, usablePowerRange } from "../../../ftms";
import { encodableTargetWatts, trainerReadingOf } from "./trainer-target";

const range = (minimumWatts: number, maximumWatts: number, minimumIncrementWatts: number) => ({
  minimumWatts,
  maximumWatts,
  minimumIncrementWatts,
});

describe("encodable target", () => {
  it.each([
    ["inside, on the step", 200, range(0, 2000, 1), 200],
    ["below the minimum", 0, range(50, 400, 5), 50],
    ["above the maximum", 900, range(50, 400, 5), 400],
    ["off the step, rounded down", 202, range(0, 2000, 5), 200],
    ["off the step, rounded up", 203, range(0, 2000, 5), 205],
    ["the step counted from the minimum", 100, range(3, 400, 10), 103],
    ["a rounded step past the maximum falls back one step", 398, range(0, 398, 10), 390],
    ["a step wider than the range", 2, range(0, 3, 5), 0],
    ["a fractional plan figure", 150.6, range(0, 2000, 1), 151],
  ])("%s", (_name, watts, r, expected) => {
    const snapped = encodableTargetWatts(watts, r);
    expect(snapped).toBe(expected);
    expect(encodeSetTargetPower(snapped, r).ok).toBe(true);
  });

  it.each([
    ["minimum above maximum", range(300, 100, 1)],
    ["a zero step", range(0, 2000, 0)],
    ["a fractional bound", range(0.5, 2000, 1)],
  ])("a range with %s carries no target", (_name, r) => {
    expect(usablePowerRange(r)).toBeNull();
  });
});

describe("trainer reading", () => {
  it.each([
    ["power and cadence", { powerWatts: 150, cadenceRpm: 90 }, { powerWatts: 150, cadenceRpm: 90 }],
    ["negative power while coasting", { powerWatts: -4, cadenceRpm: 0 }, { cadenceRpm: 0 }],
    ["no fields", { speedKmh: 20 }, {}],
  ])("%s", (_name, value, expected) => {
    expect(trainerReadingOf(value)).toEqual(expected);
  });
});
