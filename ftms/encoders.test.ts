import { describe, expect, it } from "vitest";
import {
  encodeFlatRoadSimulation,
  encodePause,
  encodeRequestControl,
  encodeRoadGrade,
  encodeSetTargetPower,
  encodeStartResume,
  encodeStop,
  writeS16LE,
  writeU8,
  type SupportedPowerRange,
} from "./index";

const bytes = (b: Uint8Array | null) => (b === null ? null : Array.from(b));

describe("fixed control point commands", () => {
  it.each([
    ["request control", encodeRequestControl, [0x00]],
    ["start or resume", encodeStartResume, [0x07]],
    ["stop", encodeStop, [0x08, 0x01]],
    ["pause", encodePause, [0x08, 0x02]],
    ["flat road", encodeFlatRoadSimulation, [0x11, 0, 0, 0, 0, 40, 51]],
  ] as const)("%s", (_name, encode, expected) => {
    expect(bytes(encode())).toEqual(expected);
  });

  it("hands out a new array every time", () => {
    const first = encodeFlatRoadSimulation();
    first[5] = 0;
    expect(bytes(encodeFlatRoadSimulation())).toEqual([0x11, 0, 0, 0, 0, 40, 51]);
  });

  it("writes single bytes and signed little-endian pairs", () => {
    expect(bytes(writeU8(0xff))).toEqual([0xff]);
    expect(bytes(writeS16LE(-1))).toEqual([0xff, 0xff]);
    expect(bytes(writeS16LE(-400))).toEqual([0x70, 0xfe]);
    expect(bytes(writeS16LE(32767))).toEqual([0xff, 0x7f]);
  });
});

describe("encodeRoadGrade", () => {
  it.each([
    [6, [0x11, 0, 0, 0x58, 0x02, 40, 51]],
    [-4, [0x11, 0, 0, 0x70, 0xfe, 40, 51]],
    [0, [0x11, 0, 0, 0, 0, 40, 51]],
    [1.5, [0x11, 0, 0, 0x96, 0x00, 40, 51]],
    // Halves go towards positive infinity: 0.125 % is 12.5 hundredths, -0.125 % is -12.5.
    [0.125, [0x11, 0, 0, 13, 0, 40, 51]],
    [-0.125, [0x11, 0, 0, 0xf4, 0xff, 40, 51]],
    [6.01, null],
    [6.004, null],
    [-4.01, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
  ])("%s %%", (grade, expected) => {
    expect(bytes(encodeRoadGrade(grade))).toEqual(expected);
  });
});

describe("encodeSetTargetPower", () => {
  const range: SupportedPowerRange = {
    minimumWatts: 0,
    maximumWatts: 2000,
    minimumIncrementWatts: 10,
  };
  const fmt = {
    path: "$.watts",
    code: "format",
    message: "target power must be an integer number of watts",
  };
  const bad = { path: "$.range", code: "range", message: "supported power range is inconsistent" };
  const out = {
    path: "$.watts",
    code: "range",
    message: "target power is outside the supported range",
  };
  const align = {
    path: "$.watts",
    code: "range",
    message: "target power does not align to the supported increment",
  };
  it.each([
    ["aligned 200 W", 200, range, [0x05, 0xc8, 0x00]],
    ["misaligned 205 W", 205, range, align],
    ["maximum", 2000, range, [0x05, 0xd0, 0x07]],
    ["above the maximum", 2010, range, out],
    ["below the minimum", -10, range, out],
    ["not an integer", 200.5, range, fmt],
    ["not an integer and an inconsistent range", 200.5, { ...range, minimumWatts: 3000 }, fmt],
    ["minimum above maximum", 200, { ...range, minimumWatts: 3000 }, bad],
    ["negative increment", 200, { ...range, minimumIncrementWatts: -1 }, bad],
    ["fractional bound", 200, { ...range, maximumWatts: 2000.5 }, bad],
    ["inconsistent before outside", 5000, { ...range, minimumIncrementWatts: 0.5 }, bad],
    ["outside before misaligned", 2005, range, out],
    ["alignment counts from the minimum", 105, { ...range, minimumWatts: 5 }, [0x05, 0x69, 0x00]],
    ["alignment from the minimum refuses", 100, { ...range, minimumWatts: 5 }, align],
    [
      "increment 0 skips alignment",
      201,
      { ...range, minimumIncrementWatts: 0 },
      [0x05, 0xc9, 0x00],
    ],
    [
      "negative watts in a negative range",
      -5,
      { minimumWatts: -10, maximumWatts: 100, minimumIncrementWatts: 5 },
      [0x05, 0xfb, 0xff],
    ],
  ] as const)("%s", (_name, watts, r, expected) => {
    const result = encodeSetTargetPower(watts, r);
    if (Array.isArray(expected)) {
      expect(result.ok && Array.from(result.value)).toEqual(expected);
    } else {
      expect(result).toEqual({ ok: false, issues: [expected] });
    }
  });
});
