import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { cyclingSessions } from "./cycling-sessions";
import { validateFitFile } from "./fit-validator";
import { compressedTimestampFile } from "./testing/fit-assembler";
import { framedFit, withFixedCrc } from "./testing/fit-bytes";

// An imported file is whatever the rider picked. Reading its sessions answers them or throws
// one of its three refusals; the validator answers a result; nothing else escapes either.
const REFUSALS = new Set(["Invalid size", "Invalid FIT", "Missing cycling session"]);

function checkImport(bytes: Uint8Array) {
  let sessions: ReturnType<typeof cyclingSessions> | null = null;
  try {
    sessions = cyclingSessions(bytes);
  } catch (error) {
    expect(error).toBeInstanceOf(Error);
    expect(REFUSALS.has((error as Error).message)).toBe(true);
  }
  if (sessions !== null) {
    expect(sessions.length).toBeGreaterThan(0);
    expect(sessions.length).toBeLessThanOrEqual(bytes.length);
    for (const s of sessions) {
      expect(Number.isFinite(s.startMs)).toBe(true);
      expect(s.seconds).toBeGreaterThanOrEqual(0);
      expect(s.seconds).toBeLessThanOrEqual(86_400);
    }
  }
  const validated = validateFitFile(bytes);
  expect(typeof validated.ok).toBe("boolean");
}

const device = compressedTimestampFile(1_000_000_000);

describe("imported FIT files over arbitrary bytes", () => {
  it("reads the device file, so the edits below start from one that passes", () => {
    expect(cyclingSessions(device)).toHaveLength(1);
  });

  it("refuses or reads any bytes", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 512 }), (bytes) => checkImport(bytes)),
      { numRuns: 1000 },
    );
  });

  it("refuses or reads any records inside a sound header and CRC", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 512 }), (data) => checkImport(framedFit(data))),
      { numRuns: 1000 },
    );
  });

  it("refuses or reads the device file with bytes changed and its CRC made right again", () => {
    fc.assert(
      fc.property(
        fc.array(fc.tuple(fc.integer({ min: 14, max: device.length - 3 }), fc.nat(255)), {
          minLength: 1,
          maxLength: 6,
        }),
        (edits) => {
          const bytes = device.slice();
          for (const [at, value] of edits) bytes[at] = value;
          checkImport(withFixedCrc(bytes));
        },
      ),
      { numRuns: 1000 },
    );
  });

  it("refuses or reads the device file cut short or with records repeated many times", () => {
    const records = device.subarray(14, device.length - 2);
    fc.assert(
      fc.property(fc.nat(records.length), fc.integer({ min: 1, max: 2000 }), (cut, times) => {
        const repeated = new Uint8Array(records.length * times);
        for (let i = 0; i < times; i++) repeated.set(records, i * records.length);
        checkImport(framedFit(records.subarray(0, cut)));
        checkImport(framedFit(repeated));
      }),
      { numRuns: 30 },
    );
  });
});
