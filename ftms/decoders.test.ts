import { describe, expect, it } from "vitest";
import {
  ByteCursor,
  decodeBatteryLevel,
  decodeControlPointIndication,
  decodeFitnessMachineFeature,
  decodeFitnessMachineStatus,
  decodeHeartRateMeasurement,
  decodeIndoorBikeData,
  decodeSupportedPowerRange,
  decodeUtf8String,
  type Issue,
  type Result,
} from "./index";

type Case = readonly [name: string, bytes: number[], expected: unknown];

/** A decoder case expects either the decoded value or exactly one issue. */
function check<T>(decode: (b: Uint8Array) => Result<T>, bytes: number[], expected: unknown) {
  const result = decode(Uint8Array.from(bytes));
  if (isIssue(expected)) expect(result).toEqual({ ok: false, issues: [expected] });
  else expect(result).toEqual({ ok: true, value: expected });
}

function isIssue(v: unknown): v is Issue {
  return typeof v === "object" && v !== null && "code" in v && "message" in v && "path" in v;
}

const trunc = (path: string, size: number, found: number): Issue => ({
  path,
  code: "truncated",
  message: `expected ${size} byte(s), found ${found}`,
});
const trailing = (n: number): Issue => ({
  path: "$",
  code: "format",
  message: `expected payload to end, found ${n} trailing byte(s)`,
});

describe("ByteCursor", () => {
  it("reads little-endian values and refuses short reads without advancing", () => {
    const c = new ByteCursor(Uint8Array.of(0x01, 0xfe, 0xff, 0x03, 0x02, 0x01, 0xff));
    expect(c.readU8("$.a")).toEqual({ ok: true, value: 1 });
    expect(c.readS16("$.b")).toEqual({ ok: true, value: -2 });
    expect(c.readU24("$.c")).toEqual({ ok: true, value: 0x010203 });
    expect(c.remaining()).toBe(1);
    expect(c.readU32("$.d")).toEqual({ ok: false, issues: [trunc("$.d", 4, 1)] });
    expect(c.readU16("$.e")).toEqual({ ok: false, issues: [trunc("$.e", 2, 1)] });
    expect(c.remaining()).toBe(1);
    expect(c.readU8("$.f")).toEqual({ ok: true, value: 0xff });
  });

  it("reads the full unsigned 32-bit range", () => {
    const c = new ByteCursor(Uint8Array.of(0xff, 0xff, 0xff, 0xff, 0x34, 0x12));
    expect(c.readU32("$")).toEqual({ ok: true, value: 0xffffffff });
    expect(c.readU16("$")).toEqual({ ok: true, value: 0x1234 });
  });
});

describe("decodeIndoorBikeData", () => {
  const cases: Case[] = [
    [
      "speed, cadence and power",
      [0x44, 0x00, 0xf4, 0x01, 0xb4, 0x00, 0xc8, 0x00],
      { speedKmh: 5, cadenceRpm: 90, powerWatts: 200 },
    ],
    ["more-data bit alone", [0x01, 0x00], {}],
    ["no flags: speed only", [0x00, 0x00, 0x10, 0x27], { speedKmh: 100 }],
    ["reserved bit 13", [0x01, 0x20], issue("$.flags", "reserved")],
    ["reserved bit 15", [0x01, 0x80], issue("$.flags", "reserved")],
    ["one trailing byte", [0x01, 0x00, 0x00], trailing(1)],
    ["three trailing bytes", [0x01, 0x00, 1, 2, 3], trailing(3)],
    ["flags truncated", [0x01], trunc("$.flags", 2, 1)],
    ["empty", [], trunc("$.flags", 2, 0)],
    ["speed truncated", [0x00, 0x00, 0x10], trunc("$.speedKmh", 2, 1)],
    ["power truncated", [0x41, 0x00, 0xc8], trunc("$.powerWatts", 2, 1)],
    ["energy all unavailable", [0x01, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff], {}],
    [
      "energy values present",
      [0x01, 0x01, 0x64, 0x00, 0xff, 0xff, 0x05],
      { totalEnergyKcal: 100, energyPerMinuteKcal: 5 },
    ],
    [
      "energy truncated at per-minute",
      [0x01, 0x01, 0, 0, 0, 0],
      trunc("$.energyPerMinuteKcal", 1, 0),
    ],
    [
      "negative power and resistance",
      [0x61, 0x00, 0xf6, 0xff, 0x9c, 0xff],
      { resistanceLevel: -10, powerWatts: -100 },
    ],
    ["distance is 24-bit", [0x11, 0x00, 0x01, 0x02, 0x03], { totalDistanceMetres: 0x030201 }],
    [
      "heart rate, MET and times",
      [0x01, 0x1e, 140, 35, 0x3c, 0x00, 0x10, 0x0e],
      {
        heartRateBpm: 140,
        metabolicEquivalent: 3.5,
        elapsedTimeSeconds: 60,
        remainingTimeSeconds: 3600,
      },
    ],
  ];
  it.each(cases)("%s", (_name, bytes, expected) => check(decodeIndoorBikeData, bytes, expected));

  it("names the reserved flag issue exactly", () => {
    expect(decodeIndoorBikeData(Uint8Array.of(0x00, 0x40))).toEqual({
      ok: false,
      issues: [
        { path: "$.flags", code: "reserved", message: "reserved Indoor Bike Data flag bit is set" },
      ],
    });
  });
});

function issue(path: string, code: Issue["code"]): Issue {
  const messages: Record<string, string> = {
    "$.flags": "reserved Indoor Bike Data flag bit is set",
  };
  return { path, code, message: messages[path] ?? "" };
}

describe("decodeHeartRateMeasurement", () => {
  const rr = (message: string, path: string, code: Issue["code"] = "truncated"): Issue => ({
    path,
    code,
    message,
  });
  const cases: Case[] = [
    [
      "8-bit rate, no contact support",
      [0x00, 72],
      { heartRateBpm: 72, sensorContact: "not-supported" },
    ],
    ["contact", [0x06, 72], { heartRateBpm: 72, sensorContact: "contact" }],
    ["no contact", [0x04, 72], { heartRateBpm: 72, sensorContact: "no-contact" }],
    [
      "contact bit without support bit",
      [0x02, 72],
      { heartRateBpm: 72, sensorContact: "not-supported" },
    ],
    ["16-bit rate", [0x01, 0x2c, 0x01], { heartRateBpm: 300, sensorContact: "not-supported" }],
    [
      "energy expended",
      [0x08, 90, 0x10, 0x00],
      { heartRateBpm: 90, sensorContact: "not-supported", energyExpendedKilojoules: 16 },
    ],
    [
      "RR flag with nothing left",
      [0x10, 72],
      rr("RR-Interval flag requires at least one interval", "$.rrIntervals1024ths[0]"),
    ],
    [
      "one RR interval",
      [0x10, 72, 0x00, 0x01],
      { heartRateBpm: 72, sensorContact: "not-supported", rrIntervals1024ths: [256] },
    ],
    [
      "two RR intervals",
      [0x10, 72, 0x00, 0x01, 0x00, 0x02],
      { heartRateBpm: 72, sensorContact: "not-supported", rrIntervals1024ths: [256, 512] },
    ],
    ["odd RR byte", [0x10, 72, 0x00, 0x01, 0x02], trunc("$.rrIntervals1024ths[1]", 2, 1)],
    [
      "reserved bit 5",
      [0x20, 72],
      rr("reserved Heart Rate flag bit is set", "$.flags", "reserved"),
    ],
    ["trailing without RR flag", [0x00, 72, 1], trailing(1)],
    ["rate missing", [0x00], trunc("$.heartRateBpm", 1, 0)],
    ["16-bit rate truncated", [0x01, 72], trunc("$.heartRateBpm", 2, 1)],
    ["energy truncated", [0x08, 72, 1], trunc("$.energyExpendedKilojoules", 2, 1)],
    ["empty", [], trunc("$.flags", 1, 0)],
  ];
  it.each(cases)("%s", (_name, bytes, expected) =>
    check(decodeHeartRateMeasurement, bytes, expected),
  );
});

describe("decodeControlPointIndication", () => {
  const f = (path: string, code: Issue["code"], message: string): Issue => ({
    path,
    code,
    message,
  });
  const cases: Case[] = [
    ["success", [0x80, 0x05, 0x01], { requestOpcode: 5, result: "success" }],
    ["op not supported", [0x80, 0x07, 0x02], { requestOpcode: 7, result: "op-not-supported" }],
    ["invalid parameter", [0x80, 0x05, 0x03], { requestOpcode: 5, result: "invalid-parameter" }],
    ["operation failed", [0x80, 0x11, 0x04], { requestOpcode: 17, result: "operation-failed" }],
    [
      "control not permitted",
      [0x80, 0x00, 0x05],
      { requestOpcode: 0, result: "control-not-permitted" },
    ],
    ["highest request opcode", [0x80, 20, 0x01], { requestOpcode: 20, result: "success" }],
    [
      "result code 6",
      [0x80, 0x05, 0x06],
      f("$.resultCode", "reserved", "unknown control point result code"),
    ],
    [
      "result code 0",
      [0x80, 0x05, 0x00],
      f("$.resultCode", "reserved", "unknown control point result code"),
    ],
    [
      "wrong response opcode",
      [0x81, 0x05, 0x01],
      f("$.responseOpcode", "format", "expected response code opcode 0x80"),
    ],
    [
      "request opcode 21",
      [0x80, 21, 0x01],
      f("$.requestOpcode", "reserved", "unknown requested control point opcode"),
    ],
    // Length comes first, then the response opcode, then the request opcode, then the result.
    [
      "leftover before response opcode",
      [0x81, 5, 1, 0],
      f("$", "format", "control point indication must contain exactly 3 bytes"),
    ],
    [
      "response opcode before request opcode",
      [0x81, 21, 9],
      f("$.responseOpcode", "format", "expected response code opcode 0x80"),
    ],
    [
      "request opcode before result",
      [0x80, 21, 9],
      f("$.requestOpcode", "reserved", "unknown requested control point opcode"),
    ],
    ["two bytes", [0x80, 0x05], trunc("$.resultCode", 1, 0)],
    ["one byte", [0x80], trunc("$.requestOpcode", 1, 0)],
    ["empty", [], trunc("$.responseOpcode", 1, 0)],
  ];
  it.each(cases)("%s", (_name, bytes, expected) =>
    check(decodeControlPointIndication, bytes, expected),
  );
});

describe("decodeFitnessMachineStatus", () => {
  const noPayload: Issue = {
    path: "$",
    code: "format",
    message: "machine status opcode does not accept a payload",
  };
  const cases: Case[] = [
    ["reset", [0x01], { kind: "reset" }],
    ["reset with payload", [0x01, 0x00], noPayload],
    ["stop/pause without parameter", [0x02], { kind: "stopped-paused-by-user" }],
    ["stop", [0x02, 0x01], { kind: "stopped-paused-by-user", action: "stop" }],
    ["pause", [0x02, 0x02], { kind: "stopped-paused-by-user", action: "pause" }],
    [
      "stop/pause unknown parameter",
      [0x02, 0x03],
      { path: "$.action", code: "reserved", message: "unknown stop/pause control information" },
    ],
    [
      "stop/pause two parameters",
      [0x02, 0x01, 0x00],
      { path: "$", code: "format", message: "stop/pause machine status has at most one parameter" },
    ],
    ["safety key", [0x03], { kind: "stopped-by-safety-key" }],
    ["safety key with payload", [0x03, 0x01], noPayload],
    ["started", [0x04], { kind: "started-resumed-by-user" }],
    ["started with payload", [0x04, 0x01], noPayload],
    ["target power", [0x08, 0xc8, 0x00], { kind: "target-power-changed", targetWatts: 200 }],
    [
      "negative target power",
      [0x08, 0x38, 0xff],
      { kind: "target-power-changed", targetWatts: -200 },
    ],
    ["target power truncated", [0x08, 0xc8], trunc("$.targetWatts", 2, 1)],
    [
      "target power too long",
      [0x08, 0xc8, 0x00, 0x00],
      { path: "$", code: "format", message: "target power machine status must be exactly 3 bytes" },
    ],
    ["control lost", [0xff], { kind: "control-permission-lost" }],
    ["control lost with payload", [0xff, 0x00], noPayload],
    ["other: 5", [0x05], { kind: "other", opcode: 5, payload: [] }],
    ["other: 7 with payload", [0x07, 0x01], { kind: "other", opcode: 7, payload: [1] }],
    ["other: 21", [0x15, 1, 2], { kind: "other", opcode: 21, payload: [1, 2] }],
    ["unknown: 0", [0x00], { kind: "unknown", opcode: 0, payload: [] }],
    ["unknown: 22", [0x16, 9], { kind: "unknown", opcode: 22, payload: [9] }],
    ["unknown: 0x30", [0x30], { kind: "unknown", opcode: 0x30, payload: [] }],
    ["empty", [], trunc("$.opcode", 1, 0)],
  ];
  it.each(cases)("%s", (_name, bytes, expected) =>
    check(decodeFitnessMachineStatus, bytes, expected),
  );
});

describe("decodeFitnessMachineFeature", () => {
  it("names every bit of both fields", () => {
    // Cadence (1) and power measurement (14); power target (3) and simulation (13).
    const result = decodeFitnessMachineFeature(Uint8Array.of(0x02, 0x40, 0, 0, 0x08, 0x20, 0, 0));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const { fitnessMachineFeatures: m, targetSettingFeatures: t } = result.value;
    expect(m.rawBits).toBe(0x4002);
    expect(
      Object.entries(m)
        .filter(([, v]) => v === true)
        .map(([k]) => k),
    ).toEqual(["cadenceSupported", "powerMeasurementSupported"]);
    expect(Object.keys(m)).toHaveLength(18);
    expect(t.rawBits).toBe(0x2008);
    expect(
      Object.entries(t)
        .filter(([, v]) => v === true)
        .map(([k]) => k),
    ).toEqual(["powerTargetSettingSupported", "indoorBikeSimulationParametersSupported"]);
    expect(Object.keys(t)).toHaveLength(18);
  });

  it("maps the last named bit and keeps higher bits only in rawBits", () => {
    const result = decodeFitnessMachineFeature(Uint8Array.of(0, 0, 0x01, 0x80, 0, 0, 0x03, 0));
    expect(result.ok && result.value.fitnessMachineFeatures.userDataRetentionSupported).toBe(true);
    expect(result.ok && result.value.fitnessMachineFeatures.rawBits).toBe(0x80010000);
    expect(
      result.ok && result.value.targetSettingFeatures.targetedCadenceConfigurationSupported,
    ).toBe(true);
  });

  const cases: Case[] = [
    ["7 bytes", [0, 0, 0, 0, 0, 0, 0], trunc("$.targetSettingFeatures", 4, 3)],
    ["3 bytes", [0, 0, 0], trunc("$.fitnessMachineFeatures", 4, 3)],
    [
      "9 bytes",
      [0, 0, 0, 0, 0, 0, 0, 0, 0],
      { path: "$", code: "format", message: "Fitness Machine Feature must be exactly 8 bytes" },
    ],
  ];
  it.each(cases)("%s", (_name, bytes, expected) =>
    check(decodeFitnessMachineFeature, bytes, expected),
  );
});

describe("decodeSupportedPowerRange", () => {
  const cases: Case[] = [
    [
      "0 to 2000 by 10",
      [0x00, 0x00, 0xd0, 0x07, 0x0a, 0x00],
      { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 10 },
    ],
    [
      "signed minimum, unsigned increment",
      [0xf6, 0xff, 0xe8, 0x03, 0xff, 0xff],
      { minimumWatts: -10, maximumWatts: 1000, minimumIncrementWatts: 65535 },
    ],
    ["5 bytes", [0, 0, 0xd0, 0x07, 1], trunc("$.minimumIncrementWatts", 2, 1)],
    ["1 byte", [0], trunc("$.minimumWatts", 2, 1)],
    [
      "7 bytes",
      [0, 0, 0xd0, 0x07, 1, 0, 0],
      { path: "$", code: "format", message: "Supported Power Range must be exactly 6 bytes" },
    ],
  ];
  it.each(cases)("%s", (_name, bytes, expected) =>
    check(decodeSupportedPowerRange, bytes, expected),
  );
});

describe("decodeBatteryLevel", () => {
  const length = "Battery Level must contain exactly 1 byte";
  const cases: Case[] = [
    ["50 %", [50], 50],
    ["0 %", [0], 0],
    ["100 %", [100], 100],
    [
      "101",
      [101],
      { path: "$.level", code: "range", message: "Battery Level must be between 0 and 100" },
    ],
    ["empty", [], { path: "$", code: "truncated", message: length }],
    ["two bytes", [50, 1], { path: "$", code: "format", message: length }],
  ];
  it.each(cases)("%s", (_name, bytes, expected) => check(decodeBatteryLevel, bytes, expected));
});

describe("decodeUtf8String", () => {
  const lead = (i: number): Issue => ({
    path: `$[${i}]`,
    code: "format",
    message: "invalid UTF-8 leading byte",
  });
  const cut = (i: number): Issue => ({
    path: `$[${i}]`,
    code: "format",
    message: "UTF-8 sequence is truncated",
  });
  const cont = (k: number): Issue => ({
    path: `$[${k}]`,
    code: "format",
    message: "invalid UTF-8 continuation byte",
  });
  const cases: Case[] = [
    ["ASCII kept untrimmed", [0x20, 0x41, 0x42, 0x20], " AB "],
    ["empty", [], ""],
    ["two-byte é", [0x63, 0x61, 0x66, 0xc3, 0xa9], "café"],
    ["three-byte €", [0xe2, 0x82, 0xac], "€"],
    ["four-byte emoji", [0xf0, 0x9f, 0x9a, 0xb2], "🚲"],
    ["highest code point", [0xf4, 0x8f, 0xbf, 0xbf], "\u{10ffff}"],
    ["U+D7FF below surrogates", [0xed, 0x9f, 0xbf], "\ud7ff"],
    ["overlong C0", [0x41, 0xc0, 0x80], lead(1)],
    ["overlong C1", [0xc1, 0xbf], lead(0)],
    ["F5 past the range", [0xf5, 0x80, 0x80, 0x80], lead(0)],
    ["lone continuation", [0x80], lead(0)],
    ["FF", [0x41, 0x42, 0xff], lead(2)],
    ["overlong E0 80", [0xe0, 0x80, 0x80], cont(1)],
    ["surrogate ED A0", [0xed, 0xa0, 0x80], cont(1)],
    ["overlong F0 80", [0xf0, 0x80, 0x80, 0x80], cont(1)],
    ["past U+10FFFF F4 90", [0xf4, 0x90, 0x80, 0x80], cont(1)],
    ["bad third byte", [0xe2, 0x82, 0x41], cont(2)],
    ["bad fourth byte", [0xf0, 0x9f, 0x9a, 0x20], cont(3)],
    ["truncated at the end", [0x41, 0xe2, 0x82], cut(1)],
    // A sequence that runs past the end is refused before its bytes are looked at.
    ["truncated before a bad continuation", [0xe2, 0x41], cut(0)],
  ];
  it.each(cases)("%s", (_name, bytes, expected) => check(decodeUtf8String, bytes, expected));
});
