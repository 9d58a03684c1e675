import { Encoder } from "@garmin/fitsdk";
import fc from "fast-check";
import FitParser from "fit-file-parser";
import { describe, expect, it } from "vitest";
import { encodeFitMessages, type FitMessage } from "./codec";
import { cyclingSessions } from "./cycling-sessions";
import { FIT_EPOCH_MS } from "./fit-time";
import { validateFitFile } from "./fit-validator";
import { compressedTimestampFile } from "./testing/fit-assembler";
import { crc16Arc, framedFit, withFixedCrc } from "./testing/fit-bytes";
import { finalizedBytes, simpleRide } from "./testing/ride-script";

const S = 1_136_534_400; // 2026-01-05T08:00:00Z as FIT seconds
const msOf = (second: number) => FIT_EPOCH_MS + second * 1000;
const OUTCOMES = ["Invalid size", "Invalid FIT", "Missing cycling session"];

const deviceFile = (sessions: Record<string, unknown>[]): FitMessage[] => [
  {
    mesgNum: 0,
    fields: {
      type: 4,
      manufacturer: 1,
      product: 3121,
      serialNumber: 3_999_999_999,
      timeCreated: S,
    },
  },
  { mesgNum: 23, fields: { timestamp: S, serialNumber: 3_999_999_999, manufacturer: 1 } },
  {
    mesgNum: 20,
    fields: {
      timestamp: S + 1,
      positionLat: 495_000_000,
      positionLong: -1_000_000,
      speed: 7.5,
      distance: 7.5,
      power: 210,
    },
  },
  ...sessions.map((fields) => ({ mesgNum: 18, fields: { timestamp: S + 7200, ...fields } })),
  { mesgNum: 34, fields: { timestamp: S + 7200, numSessions: sessions.length, type: 0 } },
];
const session = (sport: number, startSecond: number, seconds: number) => ({
  sport,
  startTime: startSecond,
  totalTimerTime: seconds,
  totalElapsedTime: seconds,
});
const CYCLING = 2;
const RUNNING = 1;

function outcome(bytes: Uint8Array): unknown {
  try {
    return cyclingSessions(bytes);
  } catch (error) {
    return (error as Error).message;
  }
}

describe("cyclingSessions reads the cycling sessions of any imported activity", () => {
  const cases: [string, Record<string, unknown>[], unknown][] = [
    [
      "one cycling session of a device file with identity, position and speed",
      [session(CYCLING, S, 3600)],
      [{ startMs: msOf(S), seconds: 3600 }],
    ],
    [
      "two cycling sessions, in file order",
      [session(CYCLING, S + 4000, 1800), session(CYCLING, S, 1.5)],
      [
        { startMs: msOf(S + 4000), seconds: 1800 },
        { startMs: msOf(S), seconds: 1.5 },
      ],
    ],
    [
      "a run and a ride: only the ride",
      [session(RUNNING, S, 600), session(CYCLING, S + 700, 900)],
      [{ startMs: msOf(S + 700), seconds: 900 }],
    ],
    [
      "a session of exactly one second and one of a whole day",
      [session(CYCLING, S, 1), session(CYCLING, S, 86_400)],
      [
        { startMs: msOf(S), seconds: 1 },
        { startMs: msOf(S), seconds: 86_400 },
      ],
    ],
    ["a running session only", [session(RUNNING, S, 600)], "Missing cycling session"],
    ["no session at all", [], "Missing cycling session"],
    [
      "a valid ride beside one of 0 s",
      [session(CYCLING, S, 600), session(CYCLING, S, 0)],
      "Missing cycling session",
    ],
    [
      "a valid ride beside one of 86,401 s",
      [session(CYCLING, S, 86_401), session(CYCLING, S, 600)],
      "Missing cycling session",
    ],
    [
      "a ride without start time",
      [{ sport: CYCLING, totalTimerTime: 600 }],
      "Missing cycling session",
    ],
  ];
  it.each(cases)("%s", (_name, sessions, expected) => {
    expect(outcome(encodeFitMessages(deviceFile(sessions)))).toEqual(expected);
  });

  it("reads the writer's own files", () => {
    expect(cyclingSessions(finalizedBytes(simpleRide(5)))).toEqual([
      { startMs: 1_767_600_000_000, seconds: 5 },
    ]);
  });

  it("still reads the sessions of a file with developer fields", () => {
    const developerDataIdMesg = {
      developerDataIndex: 0,
      applicationId: Array(16).fill(7),
      applicationVersion: 3,
    };
    const fieldDescriptionMesg = {
      developerDataIndex: 0,
      fieldDefinitionNumber: 1,
      fitBaseTypeId: 0x84,
      fieldName: "Core temp",
      units: "C",
    };
    const encoder = new Encoder({
      fieldDescriptions: { 0: { developerDataIdMesg, fieldDescriptionMesg } } as never,
    });
    encoder.onMesg(0, { type: 4, manufacturer: 1, timeCreated: S } as never);
    encoder.onMesg(207, developerDataIdMesg as never);
    encoder.onMesg(206, fieldDescriptionMesg as never);
    encoder.onMesg(20, { timestamp: S + 1, power: 200, developerFields: { 0: 3712 } } as never);
    encoder.onMesg(18, {
      timestamp: S + 60,
      ...session(CYCLING, S, 60),
      developerFields: { 0: 3700 },
    } as never);
    const bytes = encoder.close();
    expect(validateFitFile(bytes)).toMatchObject({ ok: false, issues: [{ code: "privacy" }] });
    expect(cyclingSessions(bytes)).toEqual([{ startMs: msOf(S), seconds: 60 }]);
  });
});

describe("compressed timestamp headers", () => {
  it("are real FIT, as an independent decoder shows", async () => {
    const parsed = await new FitParser({ force: false, strict: true, mode: "list" }).parseAsync(
      Buffer.from(compressedTimestampFile(S)),
    );
    expect(parsed.records?.map((r) => r.power)).toEqual([180, 190]);
    expect(parsed.sessions?.[0]).toMatchObject({ sport: "cycling", total_timer_time: 5 });
  });
  it("still give their cycling sessions, though the validator refuses them", () => {
    expect(outcome(compressedTimestampFile(S))).toEqual([{ startMs: msOf(S), seconds: 5 }]);
    expect(validateFitFile(compressedTimestampFile(S))).toEqual({
      ok: false,
      issues: [{ path: "$.bytes", code: "sdk", message: "Garmin FIT decoder reported errors" }],
    });
  });
});

describe("cyclingSessions refuses bad imports with its own outcome", () => {
  const good = encodeFitMessages(deviceFile([session(CYCLING, S, 600)]));
  const lyingDataSize = (() => {
    const copy = good.slice();
    const view = new DataView(copy.buffer);
    view.setUint32(4, good.length, true);
    view.setUint16(12, crc16Arc(copy, 0, 12), true);
    return copy;
  })();
  const flipped = good.slice();
  flipped[20] ^= 0xff;
  const cases: [string, Uint8Array, string][] = [
    ["an empty file", new Uint8Array(0), "Invalid size"],
    ["13 bytes", good.subarray(0, 13), "Invalid size"],
    ["5,000,001 bytes", new Uint8Array(5_000_001), "Invalid size"],
    ["5,000,000 bytes that are not FIT", new Uint8Array(5_000_000), "Invalid FIT"],
    ["a truncated file", good.subarray(0, good.length - 10), "Invalid FIT"],
    ["a bad file CRC", flipped, "Invalid FIT"],
    ["a header size of 20", Uint8Array.from([20, ...good.subarray(1)]), "Invalid FIT"],
    ["a data size longer than the file", lyingDataSize, "Invalid FIT"],
    ["a text file", new TextEncoder().encode("date,minutes\n2026-01-05,60\n"), "Invalid FIT"],
    [
      "an undefined local message behind sound framing",
      framedFit(new Uint8Array([0x03, 0x00])),
      "Missing cycling session",
    ],
  ];
  it.each(cases)("%s", (_name, bytes, expected) => {
    expect(outcome(bytes)).toBe(expected);
  });
  it("refuses input that is not bytes with its size outcome", () => {
    expect(outcome("FIT" as unknown as Uint8Array)).toBe("Invalid size");
  });
});

describe("arbitrary bytes", () => {
  const ride = finalizedBytes(simpleRide(20, (i) => ({ powerWatts: 100 + i, heartRateBpm: 120 })));
  const inputs = fc.oneof(
    fc.uint8Array({ maxLength: 512 }),
    fc.uint8Array({ maxLength: 512 }).map(framedFit),
    // Files with bytes changed and their CRC made sound again: these reach deep into the decoder
    // and into the expansion of compressed timestamp headers.
    ...[ride, compressedTimestampFile(S)].map((file) =>
      fc
        .array(fc.tuple(fc.nat({ max: file.length - 17 }), fc.integer({ min: 0, max: 255 })), {
          minLength: 1,
          maxLength: 6,
        })
        .map((edits) => {
          const copy = file.slice();
          for (const [at, value] of edits) copy[14 + at] = value;
          return withFixedCrc(copy);
        }),
    ),
  );
  it("never escape either reader's own answers", () => {
    fc.assert(
      fc.property(inputs, (bytes) => {
        const read = outcome(bytes);
        expect(Array.isArray(read) || OUTCOMES.includes(read as string)).toBe(true);
        const validated = validateFitFile(bytes);
        if (!validated.ok) expect(validated.issues).toHaveLength(1);
      }),
      { numRuns: 1500 },
    );
  });
});
