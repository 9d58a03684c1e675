import { Encoder } from "@garmin/fitsdk";
import { describe, expect, it } from "vitest";
import { activityMessages } from "./activity-messages";
import { encodeFitMessages, type FitMessage } from "./codec";
import { isEnum } from "./fit-enums";
import { FIT_EPOCH_MS } from "./fit-time";
import { validateFitFile } from "./fit-validator";
import { ENUM, FitAssembler, UINT16, UINT32 } from "./testing/fit-assembler";
import { framedFit } from "./testing/fit-bytes";
import {
  START_MS,
  event,
  finalizedBytes,
  newWriter,
  run,
  sample,
  simpleRide,
  type Step,
} from "./testing/ride-script";
import { expectSoundFit } from "./testing/sound-fit";

const S = (START_MS - FIT_EPOCH_MS) / 1000;

// The messages of a three-second ride, in file order:
// 0 file_id, 1 zones_target, 2 ride-started marker, 3 timer start, 4-6 records, 7 stop_all,
// 8 lap, 9 session, 10 activity.
type Mutable = { mesgNum: number; fields: Record<string, unknown> }[];
function rideMessages(): Mutable {
  const steps: Step[] = simpleRide(3, (i) => ({
    powerWatts: 200 + i,
    cadenceRpm: 90,
    heartRateBpm: 130 + i,
  }));
  const checkpoint = run(newWriter(), steps).checkpoint();
  if (!checkpoint.ok) throw new Error("checkpoint");
  return activityMessages({
    startSecond: S,
    ftpWatts: 250,
    entries: checkpoint.value.entries,
    lastElapsedOrdinal: 3,
  }).map((m) => ({ mesgNum: m.mesgNum, fields: { ...m.fields } }));
}

const timer = (at: number, eventType: number, eventGroup = 0) => ({
  mesgNum: 21,
  fields: { timestamp: S + at, event: 0, eventType, eventGroup },
});
const marker = (at: number, data: number) => ({
  mesgNum: 21,
  fields: { timestamp: S + at, event: 32, eventType: 3, data, eventGroup: 1 },
});

function issueFor(edit: (messages: Mutable) => void) {
  const messages = rideMessages();
  edit(messages);
  const result = validateFitFile(encodeFitMessages(messages as FitMessage[]));
  expect(result.ok).toBe(false);
  if (result.ok) return null;
  expect(result.issues).toHaveLength(1);
  return result.issues[0];
}

const privacy = (path: string) => ({
  path,
  code: "privacy",
  message: "forbidden identity, location, speed, or distance field",
});

describe("validateFitFile passes what the writer writes", () => {
  it("reports the record count, elapsed and timer time and FTP", () => {
    const bytes = finalizedBytes([
      [event("countdown-finished")],
      [sample(0, { powerWatts: 100 })],
      [sample(1), 4],
      [event("ended", { outcome: "completed" }), 6],
    ]);
    expect(validateFitFile(bytes)).toEqual({
      ok: true,
      value: { recordCount: 2, totalElapsedSeconds: 6, totalTimerSeconds: 2, ftpWatts: 250 },
    });
  });
  it("passes the unedited test ride and a pause ended while stopped", () => {
    expect(validateFitFile(encodeFitMessages(rideMessages())).ok).toBe(true);
    const paused = finalizedBytes([
      [event("countdown-finished")],
      [sample(0)],
      [event("paused")],
      [event("ended", { outcome: "completed" })],
    ]);
    expect(validateFitFile(paused).ok).toBe(true);
  });
  it("passes every percent of the intensity markers", () => {
    const messages = rideMessages();
    messages.splice(2, 1, marker(0, 0x564c10ff), marker(0, 0x564c1100), marker(0, 0x564c12ab));
    expect(validateFitFile(encodeFitMessages(messages)).ok).toBe(true);
  });
});

describe("validateFitFile refuses files the writer could not have written", () => {
  const cases: [string, (m: Mutable) => void, object][] = [
    ["a speed field", (m) => (m[4]!.fields.speed = 5), privacy("$.messages[4].speed")],
    [
      "a total distance",
      (m) => (m[9]!.fields.totalDistance = 1000),
      privacy("$.messages[9].totalDistance"),
    ],
    [
      "a serial number",
      (m) => (m[0]!.fields.serialNumber = 1234),
      privacy("$.messages[0].serialNumber"),
    ],
    ["a position", (m) => (m[5]!.fields.positionLat = 1000), privacy("$.messages[5].positionLat")],
    [
      "a field outside the allow-list",
      (m) => (m[4]!.fields.altitude = 100),
      { path: "$.messages[4].altitude", code: "privacy" },
    ],
    [
      "a device_info message",
      (m) => m.splice(2, 0, { mesgNum: 23, fields: { timestamp: S } }),
      {
        path: "$.messages[2].mesgNum",
        code: "privacy",
        message: "message type is outside the minimized allowlist",
      },
    ],
    [
      "a timed message without timestamp",
      (m) => delete m[4]!.fields.timestamp,
      {
        path: "$.messages[4].timestamp",
        code: "consistency",
        message: "timed message is missing a valid timestamp",
      },
    ],
    [
      "a timestamp moving backwards",
      (m) => (m[5]!.fields.timestamp = S),
      {
        path: "$.messages[5].timestamp",
        code: "order",
        message: "message timestamps move backwards",
      },
    ],
    [
      "two records at one second",
      (m) => (m[5]!.fields.timestamp = S + 1),
      {
        path: "$.records[1].timestamp",
        code: "order",
        message: "record timestamps must increase strictly",
      },
    ],
    [
      "a marker outside the namespace",
      (m) => m.splice(2, 1, marker(0, 0x12340001)),
      {
        path: "$.events[0].data",
        code: "privacy",
        message: "marker is outside the Velandro namespace",
      },
    ],
    [
      "a marker with low bits 0x1300",
      (m) => m.splice(2, 1, marker(0, 0x564c1300)),
      { path: "$.events[0].data", code: "privacy" },
    ],
    [
      "a marker with an unlisted code",
      (m) => m.splice(2, 1, marker(0, 0x564c0002)),
      { path: "$.events[0].data" },
    ],
    [
      "a marker in event group 0",
      (m) => (m[2]!.fields.eventGroup = 0),
      { path: "$.events[0]", code: "privacy", message: "unexpected non-timer event encoding" },
    ],
    [
      "a lap event in the stream",
      (m) => (m[2]!.fields.event = 9),
      { path: "$.events[0]", message: "unexpected non-timer event encoding" },
    ],
    [
      "a timer event in group 1",
      (m) => (m[3]!.fields.eventGroup = 1),
      {
        path: "$.timerEvents[0].eventGroup",
        code: "consistency",
        message: "timer events must use event group 0",
      },
    ],
    [
      "a start while running",
      (m) => m.splice(4, 0, timer(0, 0)),
      {
        path: "$.timerEvents[1]",
        code: "consistency",
        message: "timer start is not bracketed by a stop",
      },
    ],
    [
      "a stop while stopped",
      (m) => m.splice(3, 0, timer(0, 1)),
      { path: "$.timerEvents[0]", message: "timer stop has no matching start" },
    ],
    [
      "a double stop",
      (m) => m.splice(5, 0, timer(1, 1), timer(1, 1)),
      { path: "$.timerEvents[2]", message: "timer stop has no matching start" },
    ],
    [
      "two stop_all events",
      (m) => m.splice(8, 0, timer(3, 4)),
      { path: "$.timerEvents[2]", message: "timer has more than one terminal stop" },
    ],
    [
      "a start after stop_all",
      (m) => m.splice(8, 0, timer(3, 0)),
      { path: "$.timerEvents[2]", message: "timer start is not bracketed by a stop" },
    ],
    [
      "an unknown timer event type",
      (m) => (m[7]!.fields.eventType = 2),
      { path: "$.timerEvents[1].eventType", message: "unexpected timer event type" },
    ],
    [
      "no terminal stop",
      (m) => m.splice(7, 1),
      {
        path: "$.timerEvents",
        code: "consistency",
        message: "missing timer start or terminal timer stop",
      },
    ],
    [
      "a record between a stop and the next start",
      (m) => m.splice(5, 0, timer(1, 1)) && m.splice(7, 0, timer(2, 0)),
      {
        path: "$.records[1].timestamp",
        code: "record-outside-timer",
        message: "record timestamp falls outside a running timer bracket",
      },
    ],
    [
      "a second session",
      (m) => m.splice(10, 0, { ...m[9]! }),
      {
        path: "$.messages",
        code: "consistency",
        message:
          "expected one file_id, zones_target, lap, session, activity and at least one record",
      },
    ],
    ["no zones_target", (m) => m.splice(1, 1), { path: "$.messages" }],
    [
      "another manufacturer",
      (m) => (m[0]!.fields.manufacturer = 1),
      { path: "$.fileId", code: "consistency", message: "unexpected file identity" },
    ],
    ["another file type", (m) => (m[0]!.fields.type = 6), { path: "$.fileId" }],
    [
      "no FTP",
      (m) => (m[1]!.fields = { functionalThresholdPower: 0 }),
      { path: "$.zonesTarget", code: "consistency", message: "missing positive FTP" },
    ],
    [
      "a generic session",
      (m) => (m[9]!.fields.sport = 0),
      { path: "$.session", message: "unexpected activity profile" },
    ],
    [
      "another sub-sport",
      (m) => (m[9]!.fields.subSport = 6),
      { path: "$.session", message: "unexpected activity profile" },
    ],
    [
      "an auto activity",
      (m) => (m[10]!.fields.type = 1),
      { path: "$.session", message: "unexpected activity profile" },
    ],
    [
      "a timer time off the record count",
      (m) => (m[9]!.fields.totalTimerTime = 4),
      { path: "$.session", message: "record count, timer time, and elapsed time disagree" },
    ],
    [
      "an elapsed time below the timer time",
      (m) => (m[9]!.fields.totalElapsedTime = 2),
      { path: "$.session", message: "record count, timer time, and elapsed time disagree" },
    ],
    [
      "no creation time",
      (m) => delete m[0]!.fields.timeCreated,
      {
        path: "$.fileId.timeCreated",
        code: "consistency",
        message: "expected a valid file creation time",
      },
    ],
    [
      "a session start off the creation time",
      (m) => (m[9]!.fields.startTime = S + 1),
      { path: "$.session.startTime", message: "start time must equal file_id time_created" },
    ],
    [
      "a lap start off the creation time",
      (m) => (m[8]!.fields.startTime = S - 1),
      { path: "$.lap.startTime" },
    ],
    [
      "a session elapsed time off its timestamps",
      (m) => {
        m[9]!.fields.totalElapsedTime = 4;
        m[8]!.fields.totalElapsedTime = 4;
      },
      {
        path: "$.session.totalElapsedTime",
        message: "total elapsed time must equal timestamp minus start time",
      },
    ],
    [
      "a lap elapsed time off its timestamps",
      (m) => (m[8]!.fields.totalElapsedTime = 4),
      { path: "$.lap.totalElapsedTime" },
    ],
    [
      "a lap timer time off",
      (m) => (m[8]!.fields.totalTimerTime = 2),
      { path: "$.summaries", code: "consistency", message: "summary totals disagree" },
    ],
    [
      "an activity timer time off",
      (m) => (m[10]!.fields.totalTimerTime = 2),
      { path: "$.summaries" },
    ],
    ["two laps counted", (m) => (m[9]!.fields.numLaps = 2), { path: "$.summaries" }],
    [
      "an activity late",
      (m) => (m[10]!.fields.timestamp = S + 4),
      { path: "$.activity.timestamp", code: "consistency", message: "elapsed timestamp mismatch" },
    ],
    [
      "an average power off by one",
      (m) => (m[9]!.fields.avgPower = 202),
      { path: "$.session.power", code: "consistency", message: "power aggregates disagree" },
    ],
    ["a max power off", (m) => (m[9]!.fields.maxPower = 201), { path: "$.session.power" }],
    [
      "power aggregates without power",
      (m) => [4, 5, 6].forEach((i) => delete m[i]!.fields.power),
      { path: "$.session.power" },
    ],
    [
      "an average cadence off",
      (m) => (m[9]!.fields.avgCadence = 89),
      { path: "$.session.sensors", code: "consistency", message: "optional aggregates disagree" },
    ],
    [
      "no heart-rate aggregates",
      (m) => {
        delete m[9]!.fields.avgHeartRate;
        delete m[9]!.fields.maxHeartRate;
      },
      { path: "$.session.sensors" },
    ],
  ];
  it.each(cases)("%s", (_name, edit, expected) => {
    expect(issueFor(edit)).toMatchObject(expected);
  });

  it("refuses developer fields", () => {
    const developerDataIdMesg = {
      developerDataIndex: 0,
      applicationId: Array(16).fill(1),
      applicationVersion: 1,
    };
    const fieldDescriptionMesg = {
      developerDataIndex: 0,
      fieldDefinitionNumber: 0,
      fitBaseTypeId: 0x84,
      fieldName: "Effort",
      units: "w",
    };
    const encoder = new Encoder({
      fieldDescriptions: { 0: { developerDataIdMesg, fieldDescriptionMesg } } as never,
    });
    const messages = rideMessages();
    messages[4]!.fields.developerFields = { 0: 7 };
    for (const [i, m] of messages.entries()) {
      if (i === 2) {
        encoder.onMesg(207, developerDataIdMesg as never);
        encoder.onMesg(206, fieldDescriptionMesg as never);
      }
      encoder.onMesg(m.mesgNum, m.fields);
    }
    const result = validateFitFile(encoder.close());
    expect(result).toMatchObject({
      ok: false,
      issues: [{ path: "$.messages[2].mesgNum", code: "privacy" }],
    });
  });

  it("refuses fields the profile does not know, reported by their number", () => {
    const bytes = new FitAssembler()
      .define(0, 0, [[0, 1, ENUM]])
      .data(0, [[4, 1]])
      .define(1, 20, [
        [253, 4, UINT32],
        [200, 2, UINT16],
      ])
      .data(1, [
        [S, 4],
        [7, 2],
      ])
      .file();
    expect(validateFitFile(bytes)).toEqual({ ok: false, issues: [privacy("$.messages[1].200")] });
  });

  it("refuses bytes that are not a sound FIT file", async () => {
    const good = finalizedBytes(simpleRide(3));
    await expectSoundFit(good);
    const flipped = good.slice();
    flipped[40] ^= 0x01;
    const integrity = {
      path: "$.bytes",
      code: "integrity",
      message: "FIT header or CRC check failed",
    };
    const type = { path: "$.bytes", code: "type", message: "expected non-empty Uint8Array" };
    const cases: [unknown, object][] = [
      [new Uint8Array(0), type],
      [Array.from(good), type],
      [flipped, integrity],
      [good.subarray(0, good.length - 1), integrity],
      [new TextEncoder().encode("not a FIT file at all"), integrity],
      // Sound framing around a data message whose local definition never came.
      [
        framedFit(new Uint8Array([0x00, 0x01, 0x02])),
        { path: "$.bytes", code: "sdk", message: "Garmin FIT decoder reported errors" },
      ],
    ];
    for (const [bytes, expected] of cases)
      expect(validateFitFile(bytes as Uint8Array)).toMatchObject({ ok: false, issues: [expected] });
  });
});

describe("enum values pass as numbers or either spelling of their profile name", () => {
  it.each([
    [4, 4, "stop_all", true],
    ["stopAll", 4, "stop_all", true],
    ["stop_all", 4, "stop_all", true],
    ["STOP_ALL", 4, "stop_all", true],
    ["stop", 4, "stop_all", false],
    [1, 4, "stop_all", false],
    [null, 0, "timer", false],
  ] as const)("%s against %s/%s: %s", (value, number, name, expected) => {
    expect(isEnum(value, number, name)).toBe(expected);
  });
});
