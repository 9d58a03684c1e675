import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { err, issue, type Issue, type ValidationResult } from "../validation/result";
import {
  ftpRecordArbitrary,
  ftpSuggestionArbitrary,
  localRideArbitrary,
  pendingDeletionArbitrary,
  rideRecordingArbitrary,
  riderProfileArbitrary,
} from "./fixtures";
import { localRideParser, localRidesParser, toWireLocalRide, type LocalRide } from "./local-ride";
import {
  parseFtpRecord,
  parseFtpSuggestion,
  parsePendingDeletion,
  parseRideRecording,
  parseRiderAccountRef,
  parseRiderProfile,
  toWireFtpRecord,
  toWireFtpSuggestion,
  toWirePendingDeletion,
  toWireRideRecording,
  toWireRiderProfile,
} from "./rider-records";

const V7 = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
const V7B = "0190a1b2-c3d4-7e5f-8a6b-000000000001";
const PARTITION = "5f0c8e2a-1b3d-4c5e-9f60-718293a4b5c6";
const AT = "2024-05-01T10:00:00.000Z";
const HEX = "ab".repeat(32);

const profile = {
  accountId: PARTITION,
  currentFtpRecordId: null,
  unitSystem: "metric",
  interfaceLocale: "es-MX",
  profileRevision: 1,
};
const ftpRecord = { id: V7, riderId: PARTITION, watts: 250, recordedAt: AT, source: "manual" };
const recording = {
  id: V7,
  riderId: PARTITION,
  workoutVersionId: V7B,
  ftpRecordId: V7B,
  startedAt: AT,
  status: "recording",
};
const deletion = { rideId: V7, riderId: PARTITION, state: "pending" };
const localRide = {
  rideId: V7,
  workoutVersionId: V7B,
  contentHash: HEX,
  ftpRecordId: V7B,
  ftpWatts: 250,
  intensityPercent: 100,
  outcome: "completed",
  startedAt: AT,
  endedAt: AT,
  plannedSeconds: 3600,
  activeSeconds: 3600,
  elapsedSeconds: 3700,
  completionRatio: 1,
  averagePowerWatts: 200,
  normalizedPowerWatts: 210,
  maxPowerWatts: 400,
  kilojoules: 720,
  intensityFactor: 0.84,
  tss: 70.5,
  averageCadenceRpm: 90,
  maxCadenceRpm: 110,
  averageHeartRateBpm: null,
  maxHeartRateBpm: null,
  ftpSuggestion: null,
  fit: { byteCount: 1024, sha256: HEX },
  finalizedAt: AT,
};

const parseLocalRide = (value: unknown) => localRideParser(value, "$");

type Case = [string, (value: unknown) => ValidationResult<unknown>, unknown, Issue[]];

describe("record refusals", () => {
  it.each<Case>([
    ["a profile without displayName", parseRiderProfile, profile, []],
    ["a profile with a displayName", parseRiderProfile, { ...profile, displayName: "Ana" }, []],
    [
      "a profile with an empty displayName",
      parseRiderProfile,
      { ...profile, displayName: "" },
      [issue("$.displayName", "format", "expected a non-empty string")],
    ],
    [
      "a profile with several faults",
      parseRiderProfile,
      {
        accountId: "ABC",
        unitSystem: "furlongs",
        interfaceLocale: "fr",
        profileRevision: 0,
        extra: true,
        __proto__x: 1,
      },
      [
        issue("$.accountId", "format", "expected a lowercase RFC 4122 UUID string"),
        issue("$.currentFtpRecordId", "missing", "required value is missing"),
        issue("$.unitSystem", "format", "expected one of: metric, imperial"),
        issue("$.interfaceLocale", "format", "expected one of: es-MX, en"),
        issue("$.profileRevision", "range", "expected a positive integer"),
        issue("$.extra", "unexpected-key", "unexpected key"),
        issue("$.__proto__x", "unexpected-key", "unexpected key"),
      ],
    ],
    ["an account reference", parseRiderAccountRef, { accountId: PARTITION }, []],
    ["an FTP record of 250.25 W", parseFtpRecord, { ...ftpRecord, watts: 250.25 }, []],
    [
      "an FTP record of 250.12345 W",
      parseFtpRecord,
      { ...ftpRecord, watts: 250.12345 },
      [issue("$.watts", "format", "expected at most 4 decimal places")],
    ],
    [
      "an FTP record from elsewhere",
      parseFtpRecord,
      { ...ftpRecord, source: "strava" },
      [issue("$.source", "format", "expected one of: manual, assessment_accepted")],
    ],
    [
      "an FTP record with a v4 id",
      parseFtpRecord,
      { ...ftpRecord, id: PARTITION },
      [issue("$.id", "format", "expected a lowercase UUIDv7 string")],
    ],
    [
      "an FTP record at a local time",
      parseFtpRecord,
      { ...ftpRecord, recordedAt: "2024-05-01T10:00:00" },
      [issue("$.recordedAt", "format", "expected an ISO-8601 UTC instant ending in 'Z'")],
    ],
    [
      "a suggestion of 0 W",
      parseFtpSuggestion,
      { watts: 0, ruleVersion: 1, computedFromRideId: V7 },
      [issue("$.watts", "range", "expected a positive number of watts")],
    ],
    [
      "a recording in an unknown status",
      parseRideRecording,
      { ...recording, status: "paused" },
      [issue("$.status", "unknown-status", "expected one of: recording, finalizing")],
    ],
    [
      "a deletion in an unknown state",
      parsePendingDeletion,
      { ...deletion, state: "gone" },
      [issue("$.state", "unknown-status", "expected one of: pending, verified_gone")],
    ],
    ["a ride", parseLocalRide, localRide, []],
    [
      "a ride with averagePowerWatts null",
      parseLocalRide,
      { ...localRide, averagePowerWatts: null },
      [],
    ],
    [
      "a ride with activeSeconds 0",
      parseLocalRide,
      { ...localRide, activeSeconds: 0 },
      [issue("$.activeSeconds", "range", "expected a positive integer")],
    ],
    [
      "a ride with an unknown outcome",
      parseLocalRide,
      { ...localRide, outcome: "crashed" },
      [issue("$.outcome", "unknown-status", "expected one of: completed, ended_early")],
    ],
    [
      "a ride with nested faults",
      parseLocalRide,
      {
        ...localRide,
        tss: -1,
        ftpSuggestion: { watts: 250.5, ruleVersion: 1 },
        fit: { byteCount: 0, sha256: HEX, path: "x" },
        maxHeartRateBpm: NaN,
      },
      [
        issue("$.tss", "range", "expected a non-negative number"),
        issue("$.maxHeartRateBpm", "non-finite", "expected a finite number"),
        issue("$.ftpSuggestion.watts", "type", "expected an integer"),
        issue("$.fit.byteCount", "range", "expected a positive integer"),
        issue("$.fit.path", "unexpected-key", "unexpected key"),
      ],
    ],
  ])("%s", (_name, parse, value, issues) => {
    const result = parse(value);
    if (issues.length === 0) expect(result).toEqual({ ok: true, value });
    else expect(result).toEqual(err(issues));
  });

  it("lists of rides report each ride at its index", () => {
    expect(localRidesParser([localRide, { ...localRide, ftpWatts: 0 }], "$")).toEqual(
      err([issue("$[1].ftpWatts", "range", "expected a positive integer")]),
    );
  });

  it("prototype keys from stored JSON are refused and leave prototypes alone", () => {
    const stored = JSON.parse(JSON.stringify(profile).replace("{", '{"__proto__":{"admin":true},'));
    expect(parseRiderProfile(stored)).toEqual(
      err([issue("$.__proto__", "unexpected-key", "unexpected key")]),
    );
    expect(({} as Record<string, unknown>)["admin"]).toBeUndefined();
  });
});

describe("wire forms", () => {
  it("a profile without displayName writes no displayName key", () => {
    const parsed = parseRiderProfile(profile);
    if (!parsed.ok) throw new Error("expected a profile");
    expect("displayName" in toWireRiderProfile(parsed.value)).toBe(false);
  });

  const roundTrips: [
    string,
    fc.Arbitrary<Record<string, unknown>>,
    (v: unknown) => ValidationResult<unknown>,
    (v: never) => unknown,
  ][] = [
    ["profile", riderProfileArbitrary, parseRiderProfile, toWireRiderProfile],
    ["FTP record", ftpRecordArbitrary, parseFtpRecord, toWireFtpRecord],
    ["FTP suggestion", ftpSuggestionArbitrary, parseFtpSuggestion, toWireFtpSuggestion],
    ["recording", rideRecordingArbitrary, parseRideRecording, toWireRideRecording],
    ["pending deletion", pendingDeletionArbitrary, parsePendingDeletion, toWirePendingDeletion],
    ["local ride", localRideArbitrary, parseLocalRide, (ride: LocalRide) => toWireLocalRide(ride)],
  ];
  it.each(roundTrips)(
    "%s: parse then toWire gives the same text in wire order",
    (_name, arbitrary, parse, toWire) => {
      fc.assert(
        fc.property(arbitrary, (wire) => {
          const text = JSON.stringify(wire);
          const parsed = parse(JSON.parse(text));
          if (!parsed.ok) throw new Error(JSON.stringify(parsed.issues));
          expect(JSON.stringify(toWire(parsed.value as never))).toBe(text);
          expect(Object.isFrozen(toWire(parsed.value as never))).toBe(false);
        }),
        { numRuns: 150 },
      );
    },
  );

  it("toWire copies the nested parts of a ride", () => {
    const parsed = parseLocalRide({ ...localRide, ftpSuggestion: { watts: 230, ruleVersion: 2 } });
    if (!parsed.ok) throw new Error("expected a ride");
    const wire = toWireLocalRide(parsed.value);
    expect(wire.fit).not.toBe(parsed.value.fit);
    expect(wire.ftpSuggestion).not.toBe(parsed.value.ftpSuggestion);
    expect(wire.ftpSuggestion).toEqual({ watts: 230, ruleVersion: 2 });
  });
});
