import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  decodeBatteryLevel,
  decodeControlPointIndication,
  decodeFitnessMachineFeature,
  decodeFitnessMachineStatus,
  decodeHeartRateMeasurement,
  decodeIndoorBikeData,
  decodeSupportedPowerRange,
  decodeUtf8String,
  type IssueCode,
  type Result,
} from "./index";

// Any nearby device can send any bytes as a notification or a read answer: every decoder of
// them answers a value or its issues, never throws, and answers no more than its input holds.
const DECODERS: ReadonlyArray<readonly [string, (bytes: Uint8Array) => Result<unknown>]> = [
  ["indoor bike data", decodeIndoorBikeData],
  ["heart-rate measurement", decodeHeartRateMeasurement],
  ["fitness machine feature", decodeFitnessMachineFeature],
  ["fitness machine status", decodeFitnessMachineStatus],
  ["supported power range", decodeSupportedPowerRange],
  ["battery level", decodeBatteryLevel],
  ["control point indication", decodeControlPointIndication],
  ["UTF-8 string", decodeUtf8String],
];

const CODES: ReadonlySet<IssueCode> = new Set([
  "truncated",
  "format",
  "reserved",
  "range",
  "state",
]);

/** Every number in a decoded value, however deep (values are small trees). */
function numbersOf(value: unknown, out: number[] = []): number[] {
  if (typeof value === "number") out.push(value);
  else if (Array.isArray(value)) for (const v of value) numbersOf(v, out);
  else if (typeof value === "object" && value !== null)
    for (const v of Object.values(value)) numbersOf(v, out);
  return out;
}

function checkAnswer(decode: (bytes: Uint8Array) => Result<unknown>, bytes: Uint8Array) {
  const result = decode(bytes);
  if (result.ok) {
    for (const n of numbersOf(result.value)) expect(Number.isFinite(n)).toBe(true);
    // A decoded value is never larger than a fixed frame around the bytes it came from.
    expect(JSON.stringify(result.value ?? null).length).toBeLessThanOrEqual(
      2048 + 8 * bytes.length,
    );
  } else {
    expect(result.issues.length).toBeGreaterThan(0);
    expect(result.issues.length).toBeLessThanOrEqual(4);
    for (const issue of result.issues) {
      expect(CODES.has(issue.code)).toBe(true);
      expect(issue.message.length).toBeGreaterThan(0);
      expect(issue.message.length).toBeLessThanOrEqual(300);
    }
  }
  // The same bytes always read the same.
  expect(decode(bytes)).toEqual(result);
}

describe.each(DECODERS)("%s decoder over arbitrary bytes", (_name, decode) => {
  it("answers a value or its issues for short payloads", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 64 }), (bytes) => checkAnswer(decode, bytes)),
      { numRuns: 2000 },
    );
  });

  it("answers a value or its issues for every flag word followed by any fields", () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 0, max: 0xffff }),
        fc.uint8Array({ maxLength: 40 }),
        (flags, rest) => checkAnswer(decode, Uint8Array.from([flags & 0xff, flags >> 8, ...rest])),
      ),
      { numRuns: 2000 },
    );
  });

  it("answers within bounds for very long payloads", () => {
    fc.assert(
      fc.property(fc.uint8Array({ minLength: 1000, maxLength: 200_000 }), (bytes) =>
        checkAnswer(decode, bytes),
      ),
      { numRuns: 15 },
    );
  });

  it("reads a view into a larger buffer as the bytes it shows", () => {
    fc.assert(
      fc.property(
        fc.uint8Array({ maxLength: 32 }),
        fc.nat(8),
        fc.nat(8),
        (bytes, before, after) => {
          const buffer = new Uint8Array(before + bytes.length + after).fill(0xff);
          buffer.set(bytes, before);
          const view = buffer.subarray(before, before + bytes.length);
          expect(decode(view)).toEqual(decode(Uint8Array.from(bytes)));
        },
      ),
      { numRuns: 500 },
    );
  });
});
