import { describe, expect, it } from "vitest";
import { contentOf } from "../content/fixtures";
import { err, issue, type Issue } from "../validation/result";
import { DOCUMENT_PAYLOAD_PARSERS, documentPayloadParser } from "./document-table";
import {
  accountBindingParser,
  asParser,
  catalogPointerParser,
  defaultGoal,
  EMPTY_GENERATED_WORKOUTS,
  EMPTY_RIDE_SYNC,
  EMPTY_VOICE_COACH,
  ftpRecordsParser,
  generatedWorkoutsParser,
  goalStep,
  maxGoal,
  partitionPayloadParser,
  pendingDeletionsParser,
  rideSyncParser,
  rootPayloadParser,
  voiceCoachParser,
  weeklyGoalParser,
} from "./document-payloads";
import type { Parser } from "../validation/parsers";
import { localRidesParser } from "./local-ride";
import { riderProfileParser, rideRecordingParser } from "./rider-records";

const V7 = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
const V7B = "0190a1b2-c3d4-7e5f-8a6b-000000000001";
const PARTITION = "5f0c8e2a-1b3d-4c5e-9f60-718293a4b5c6";
const AT = "2024-05-01T10:00:00.000Z";

const pending = {
  receiptId: V7,
  action: "affirmed",
  policyVersion: "2024-05",
  locale: "en",
  clientRelease: "1.15.1+desktop",
  platform: "windows",
};
const content = contentOf([[600, 50, 90]]);
const workout = {
  id: V7,
  name: "Tempo",
  description: "",
  durationSeconds: 600,
  plannedTss: 40.5,
  plannedIntensityFactor: 0.7,
  zoneFocus: 3,
  content,
  createdAt: AT,
  hiddenAt: null,
  state: "pending",
};
const goalMessage = "Expected half-hour increments within one week";

type Case = [string, Parser<unknown>, unknown, Issue[]];

describe("document payloads", () => {
  it.each<Case>([
    ["a root", rootPayloadParser, { activePartitionId: PARTITION }, []],
    // Nested records report from their own root.
    [
      "a root with a bad id",
      rootPayloadParser,
      { activePartitionId: "x" },
      [issue("$", "format", "expected a lowercase RFC 4122 UUID string")],
    ],
    ["a partition", partitionPayloadParser, { partitionId: PARTITION, createdAt: AT }, []],
    [
      "a partition created at no real time",
      partitionPayloadParser,
      { partitionId: PARTITION, createdAt: "2023-02-29T00:00:00Z" },
      [issue("$", "format", "expected a real UTC instant")],
    ],
    ["an account binding", accountBindingParser, { accountId: PARTITION, boundAt: AT }, []],
    [
      "an account binding with both fields bad and one extra",
      accountBindingParser,
      { accountId: 1, boundAt: "now", by: "me" },
      [
        issue("$", "type", "expected a string"),
        issue("$", "format", "expected an ISO-8601 UTC instant ending in 'Z'"),
        issue("$.by", "unexpected-key", "unexpected key"),
      ],
    ],
    ["a catalog pointer", catalogPointerParser, { manifestSha256: "0".repeat(64) }, []],
    [
      "a catalog pointer in upper case",
      catalogPointerParser,
      { manifestSha256: "A".repeat(64) },
      [issue("$", "format", "expected 64 lowercase hex characters")],
    ],
    [
      "FTP records lose their index",
      ftpRecordsParser,
      [
        { id: V7, riderId: PARTITION, watts: 250, recordedAt: AT, source: "manual" },
        { id: V7, riderId: PARTITION, watts: -1, recordedAt: AT, source: "manual" },
      ],
      [issue("$.watts", "range", "expected a positive number of watts")],
    ],
    [
      "pending deletions",
      pendingDeletionsParser,
      [{ rideId: V7, riderId: PARTITION, state: "nope" }],
      [issue("$.state", "unknown-status", "expected one of: pending, verified_gone")],
    ],
    ["an empty ride sync", rideSyncParser, { rides: [], consent: {} }, []],
    [
      "a ride sync with entries and a pending consent",
      rideSyncParser,
      {
        rides: [
          { rideId: V7, state: "quarantined", reason: "rejected", at: AT },
          { rideId: V7B, state: "synced", at: AT },
        ],
        consent: { declinedAt: AT, pending },
      },
      [],
    ],
    [
      "two entries for one ride",
      rideSyncParser,
      {
        rides: [
          { rideId: V7, state: "synced", at: AT },
          { rideId: V7, state: "quarantined", at: AT },
        ],
        consent: {},
      },
      [issue("$.rides", "format", "expected one entry per Ride")],
    ],
    [
      "a duplicate is not reported while an entry fails",
      rideSyncParser,
      {
        rides: [
          { rideId: V7, state: "synced", at: AT },
          { rideId: V7, state: "lost", at: AT },
        ],
        consent: {},
      },
      [issue("$.rides[1].state", "format", "expected one of: synced, quarantined")],
    ],
    [
      "ride sync entry faults",
      rideSyncParser,
      {
        rides: [{ rideId: "r", state: "synced", reason: "other", at: AT }],
        consent: { declinedAt: 5 },
      },
      [
        issue("$", "format", "expected a lowercase UUIDv7 string"),
        issue("$.rides[0].reason", "format", "expected one of: file_mismatch, rejected"),
        issue("$", "type", "expected a string"),
      ],
    ],
    [
      "a pending consent with a release of 65 characters",
      rideSyncParser,
      { rides: [], consent: { pending: { ...pending, clientRelease: "1".repeat(65) } } },
      [issue("$.consent.pending.clientRelease", "format", "expected a release")],
    ],
    [
      "a pending consent with every field bad",
      rideSyncParser,
      {
        rides: [],
        consent: {
          pending: {
            receiptId: PARTITION,
            action: "maybe",
            policyVersion: "",
            locale: "fr",
            clientRelease: "1 2",
            platform: "linux",
          },
        },
      },
      [
        issue("$.consent.pending.receiptId", "format", "expected a UUIDv7"),
        issue("$.consent.pending.action", "format", "expected one of: affirmed, withdrawn"),
        issue("$.consent.pending.policyVersion", "format", "expected a policy version"),
        issue("$.consent.pending.locale", "format", "expected one of: es-MX, en"),
        issue("$.consent.pending.clientRelease", "format", "expected a release"),
        issue(
          "$.consent.pending.platform",
          "format",
          "expected one of: android, ios, macos, windows",
        ),
      ],
    ],
    [
      "generated workouts",
      generatedWorkoutsParser,
      { noticeVersion: "v2", workouts: [workout], deletedIds: [V7B] },
      [],
    ],
    [
      "a generated workout whose content has a bad segment reports from the content's root",
      generatedWorkoutsParser,
      {
        noticeVersion: null,
        workouts: [
          {
            ...workout,
            content: { ...content, segments: [{ ...content.segments[0], durationSeconds: 0 }] },
          },
        ],
        deletedIds: [],
      },
      [issue("$.segments[0].durationSeconds", "range", "expected a positive integer")],
    ],
    [
      "generated workout fields",
      generatedWorkoutsParser,
      {
        noticeVersion: 1,
        workouts: [
          {
            ...workout,
            durationSeconds: -1,
            zoneFocus: 8,
            plannedTss: "40",
            hiddenAt: "yesterday",
            state: "gone",
          },
        ],
        deletedIds: [3],
      },
      [
        issue("$.noticeVersion", "type", "expected a string"),
        issue("$", "range", "expected a non-negative integer"),
        issue("$", "type", "expected a number"),
        issue("$.workouts[0].zoneFocus", "range", "expected a zone focus from 1 to 7"),
        issue("$", "format", "expected an ISO-8601 UTC instant ending in 'Z'"),
        issue("$.workouts[0].state", "format", "expected one of: pending, synced, deleting"),
        issue("$.deletedIds[0]", "type", "expected a string"),
      ],
    ],
    [
      "two generated workouts with one id",
      generatedWorkoutsParser,
      { noticeVersion: null, workouts: [workout, { ...workout, name: "Again" }], deletedIds: [] },
      [issue("$.workouts", "format", "expected one entry per id")],
    ],
    ["a weekly goal of 300", weeklyGoalParser, { minutes: 300 }, []],
    ["a weekly goal of 10,080", weeklyGoalParser, { minutes: 10_080 }, []],
    ["a weekly goal of 30", weeklyGoalParser, { minutes: 30 }, []],
    ...[0, 45, 10_110, 10_081, -30, 300.5, "300", null, true, [300], NaN, Infinity].map<Case>(
      (minutes) => [
        `a weekly goal of ${JSON.stringify(minutes)} (${typeof minutes})`,
        weeklyGoalParser,
        { minutes },
        [issue("$.minutes", "format", goalMessage)],
      ],
    ),
    ["a voice coach without welcomeVersion", voiceCoachParser, { noticeVersion: null }, []],
    [
      "a voice coach with both",
      voiceCoachParser,
      { welcomeVersion: null, noticeVersion: "n1" },
      [],
    ],
    [
      "a voice coach without noticeVersion",
      voiceCoachParser,
      { welcomeVersion: "w1" },
      [issue("$.noticeVersion", "missing", "required value is missing")],
    ],
  ])("%s", (_name, parser, value, issues) => {
    const result = parser(value, "$");
    if (issues.length === 0) expect(result.ok).toBe(true);
    else expect(result).toEqual(err(issues));
  });

  it("asParser ignores the path it is given", () => {
    const parser = asParser((value: unknown) => err([issue("$", "x", String(value))]));
    expect(parser(1, "$.deep[3]")).toEqual(err([issue("$", "x", "1")]));
  });

  it("the empty values and the default goal parse as their documents", () => {
    expect(rideSyncParser(EMPTY_RIDE_SYNC, "$")).toEqual({
      ok: true,
      value: { rides: [], consent: {} },
    });
    expect(generatedWorkoutsParser(EMPTY_GENERATED_WORKOUTS, "$")).toEqual({
      ok: true,
      value: { noticeVersion: null, workouts: [], deletedIds: [] },
    });
    expect(voiceCoachParser(EMPTY_VOICE_COACH, "$")).toEqual({
      ok: true,
      value: { noticeVersion: null },
    });
    expect(weeklyGoalParser(defaultGoal, "$")).toEqual({ ok: true, value: { minutes: 300 } });
    expect([maxGoal, goalStep]).toEqual([10_080, 30]);
    for (const value of [
      EMPTY_RIDE_SYNC,
      EMPTY_RIDE_SYNC.rides,
      EMPTY_GENERATED_WORKOUTS,
      EMPTY_VOICE_COACH,
      defaultGoal,
    ]) {
      expect(Object.isFrozen(value)).toBe(true);
    }
  });
});

describe("document table", () => {
  it("names the payload of every known document", () => {
    expect(DOCUMENT_PAYLOAD_PARSERS).toEqual({
      partition: partitionPayloadParser,
      profile: riderProfileParser,
      "ftp-records": ftpRecordsParser,
      "catalog-pointer": catalogPointerParser,
      recording: rideRecordingParser,
      "pending-deletions": pendingDeletionsParser,
      rides: localRidesParser,
      account: accountBindingParser,
      "ride-sync": rideSyncParser,
      "generated-workouts": generatedWorkoutsParser,
      "weekly-goal": weeklyGoalParser,
      "voice-coach": voiceCoachParser,
    });
  });

  it.each(["training-v1", "constructor", "__proto__", "toString", "review-x"])(
    "has no payload for %s",
    (name) => {
      expect(documentPayloadParser(name)).toBeNull();
    },
  );

  it("looks known documents up", () => {
    expect(documentPayloadParser("weekly-goal")).toBe(weeklyGoalParser);
  });
});
