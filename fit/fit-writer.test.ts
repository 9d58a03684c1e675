import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { sha256Bytes, sha256Text } from "../domain/hashing/sha256";
import { checkpointText, utf8Bytes } from "./checkpoint-text";
import { createFitWriter, type FitWriter } from "./fit-writer";
import { FIT_EPOCH_MS } from "./fit-time";
import type { JournalEvent, JournalSample } from "./journal-input";
import type { FitWriterCheckpoint } from "./writer-entries";
import { expectSoundFit, type SdkMessage } from "./testing/sound-fit";
import {
  FTP,
  START_MS,
  event,
  finalizedBytes,
  newWriter,
  run,
  sample,
  simpleRide,
  type Step,
} from "./testing/ride-script";

function issueOf(result: { ok: boolean; issues?: readonly unknown[] }) {
  expect(result.ok).toBe(false);
  expect(result.issues).toHaveLength(1);
  return result.issues![0];
}

/** The timer and marker events and records of a decoded file, in order, as short words. */
function timeline(messages: readonly SdkMessage[]): string[] {
  return messages.flatMap(({ mesgNum, fields }) => {
    if (mesgNum !== 20 && mesgNum !== 21) return [];
    const at = `@${(fields.timestamp as Date).getTime() / 1000 - START_MS / 1000}`;
    if (mesgNum === 20) return [`record${at}`];
    if (fields.event === "timer") return [`${fields.eventType}${at}`];
    return [`marker:${((fields.data as number) & 0xffff).toString(16)}${at}`];
  });
}

describe("createFitWriter refuses a bad initialization at and over each limit", () => {
  const good = { startedAtWallMs: START_MS, ftpWatts: FTP, sha256: sha256Bytes };
  const startIssue = {
    path: "$.startedAtWallMs",
    code: "range",
    message: "expected an integral millisecond timestamp representable by FIT",
  };
  const ftpIssue = { path: "$.ftpWatts", code: "range", message: "expected 1..65534 watts" };
  const cases: [string, unknown, object | null][] = [
    ["the ride's own values", good, null],
    ["an extra key", { ...good, riderName: "x" }, { path: "$.init", code: "privacy" }],
    ["not an object", null, { path: "$.init", message: "unexpected initialization field" }],
    ["the FIT epoch itself", { ...good, startedAtWallMs: FIT_EPOCH_MS }, null],
    ["a millisecond before the epoch", { ...good, startedAtWallMs: FIT_EPOCH_MS - 1 }, startIssue],
    ["a fractional millisecond", { ...good, startedAtWallMs: START_MS + 0.5 }, startIssue],
    [
      "the last second, rounding down",
      { ...good, startedAtWallMs: FIT_EPOCH_MS + 4_294_967_294_499 },
      null,
    ],
    // Rounded to nearest this is 4294967295, FIT's invalid marker: one rounding serves check and timestamps.
    [
      "the last second, rounding up past it",
      { ...good, startedAtWallMs: FIT_EPOCH_MS + 4_294_967_294_500 },
      startIssue,
    ],
    ["FTP 0", { ...good, ftpWatts: 0 }, ftpIssue],
    ["FTP 1", { ...good, ftpWatts: 1 }, null],
    ["FTP 65534", { ...good, ftpWatts: 65_534 }, null],
    ["FTP 65535", { ...good, ftpWatts: 65_535 }, ftpIssue],
    ["FTP 250.5", { ...good, ftpWatts: 250.5 }, ftpIssue],
    [
      "a hash that is no function",
      { ...good, sha256: "sha256" },
      { path: "$.sha256", code: "type", message: "expected a hash function" },
    ],
    // Order of the checks: the start comes before the FTP.
    ["a bad start and FTP", { ...good, startedAtWallMs: 0, ftpWatts: 0 }, startIssue],
  ];
  it.each(cases)("%s", (_name, init, expected) => {
    const created = createFitWriter(init as Parameters<typeof createFitWriter>[0]);
    if (expected === null) {
      expect(created.ok).toBe(true);
      if (created.ok) expect(Object.isFrozen(created.value)).toBe(true);
    } else expect(issueOf(created)).toMatchObject(expected);
  });
});

describe("appendSample refuses a bad sample at and over each limit, changing nothing", () => {
  const cases: [string, Partial<JournalSample> & Record<string, unknown>, object | null][] = [
    ["a plain sample", {}, null],
    ["power 65534", { powerWatts: 65_534 }, null],
    [
      "power 65535",
      { powerWatts: 65_535 },
      { path: "$.sample.powerWatts", code: "range", message: "expected a FIT uint16" },
    ],
    ["power 70000", { powerWatts: 70_000 }, { path: "$.sample.powerWatts" }],
    ["power 200.4", { powerWatts: 200.4 }, { path: "$.sample.powerWatts" }],
    ["cadence 254", { cadenceRpm: 254 }, null],
    [
      "cadence 255",
      { cadenceRpm: 255 },
      { path: "$.sample.cadenceRpm", code: "range", message: "expected a FIT uint8" },
    ],
    ["heart rate 254", { heartRateBpm: 254 }, null],
    [
      "heart rate 255",
      { heartRateBpm: 255 },
      { path: "$.sample.heartRateBpm", code: "range", message: "expected a FIT uint8" },
    ],
    ["heart rate -1", { heartRateBpm: -1 }, { path: "$.sample.heartRateBpm" }],
    ["workout tick 4294967295", { workoutTick: 4_294_967_295 }, null],
    [
      "workout tick 4294967296",
      { workoutTick: 4_294_967_296 },
      { path: "$.sample.workoutTick", code: "range", message: "expected a uint32" },
    ],
    ["receipt 0", { receiptMonotonicMs: 0 }, null],
    ["receipt 12.5", { receiptMonotonicMs: 12.5 }, null],
    [
      "receipt -0.1",
      { receiptMonotonicMs: -0.1 },
      {
        path: "$.sample.receiptMonotonicMs",
        code: "range",
        message: "expected a non-negative finite value",
      },
    ],
    ["receipt Infinity", { receiptMonotonicMs: Infinity }, { path: "$.sample.receiptMonotonicMs" }],
    ["target 65534", { targetWatts: 65_534 }, null],
    [
      "target 65535",
      { targetWatts: 65_535 },
      { path: "$.sample.targetWatts", code: "range", message: "expected a FIT uint16" },
    ],
    ["intensity 65535", { intensityPercent: 65_535 }, null],
    [
      "intensity 65536",
      { intensityPercent: 65_536 },
      { path: "$.sample.intensityPercent", code: "range", message: "expected a uint16" },
    ],
    [
      "ERG as text",
      { ergOn: "yes" as unknown as boolean },
      { path: "$.sample.ergOn", code: "type", message: "expected a boolean" },
    ],
    [
      "another kind",
      { kind: "journalEvent" as "journalSample" },
      { path: "$.sample.kind", code: "type", message: "expected 'journalSample'" },
    ],
    [
      "a speed field",
      { speed: 9 },
      { path: "$.sample", code: "privacy", message: "unexpected sample field" },
    ],
    [
      "the wrong ordinal",
      { activeSecondOrdinal: 1 },
      { path: "$.sample.activeSecondOrdinal", code: "order", message: "expected strict ordinal 0" },
    ],
    // Check order: the unexpected field is reported before a range fault.
    [
      "a speed field and power 70000",
      { speed: 9, powerWatts: 70_000 },
      { path: "$.sample", code: "privacy" },
    ],
  ];
  it.each(cases)("%s", (_name, extra, expected) => {
    const writer = run(newWriter(), [[event("countdown-finished")]]);
    const appended = writer.appendSample({ ...sample(0), ...extra } as JournalSample);
    if (expected === null) return expect(appended.ok).toBe(true);
    expect(issueOf(appended)).toMatchObject(expected);
    // Nothing changed: ordinal 0 is still the one expected and the checkpoint holds one event.
    expect(writer.appendSample(sample(0)).ok).toBe(true);
    const checkpoint = writer.checkpoint();
    expect(checkpoint.ok && checkpoint.value.entries.map((e) => e.kind)).toEqual([
      "event",
      "sample",
    ]);
  });
  it("refuses values that are not samples at all", () => {
    const writer = run(newWriter(), [[event("countdown-finished")]]);
    for (const value of [null, 7, "sample", [sample(0)]])
      expect(issueOf(writer.appendSample(value as unknown as JournalSample))).toMatchObject({
        path: "$.sample.kind",
      });
  });
});

describe("appendEvent refuses a bad event at and over each limit", () => {
  const cases: [string, Record<string, unknown>, object | null][] = [
    ["percent 255", { event: "intensity-changed", percent: 255 }, null],
    [
      "percent 256",
      { event: "intensity-changed", percent: 256 },
      { path: "$.event.percent", code: "range", message: "expected a uint8" },
    ],
    ["a lock without percent", { event: "intensity-lock-engaged" }, { path: "$.event.percent" }],
    ["watts 65534", { event: "target-changed", watts: 65_534 }, null],
    [
      "watts 65535",
      { event: "target-changed", watts: 65_535 },
      { path: "$.event.watts", code: "range", message: "expected a FIT uint16" },
    ],
    ["a jump of 4294967294 s", { event: "jumped", activeSeconds: 4_294_967_294 }, null],
    [
      "a jump of 4294967295 s",
      { event: "jumped", activeSeconds: 4_294_967_295 },
      { path: "$.event.activeSeconds", code: "range", message: "expected a count" },
    ],
    [
      "an unknown outcome",
      { event: "ended", outcome: "abandoned" },
      { path: "$.event.outcome", code: "type", message: "expected a ride outcome" },
    ],
    [
      "an unknown event",
      { event: "sprint" },
      { path: "$.event", code: "type", message: "expected a known journal event" },
    ],
    [
      "a sample kind",
      { kind: "journalSample", event: "paused" },
      { path: "$.event", code: "type" },
    ],
    [
      "a percent on paused",
      { event: "paused", percent: 10 },
      { path: "$.event", code: "privacy", message: "unexpected event field" },
    ],
    [
      "a note on ended",
      { event: "ended", outcome: "completed", note: "x" },
      { path: "$.event", code: "privacy" },
    ],
  ];
  it.each(cases)("%s", (_name, fields, expected) => {
    const appended = newWriter().appendEvent({ kind: "journalEvent", ...fields } as JournalEvent);
    if (expected === null) expect(appended.ok).toBe(true);
    else expect(issueOf(appended)).toMatchObject(expected);
  });
});

describe("samples are taken only while the FIT timer runs", () => {
  const stopped = (n: number) => ({
    path: "$.sample.activeSecondOrdinal",
    code: "timer-stopped",
    message: `cannot append sample ordinal ${n} while the timer is stopped`,
  });
  it("refuses a sample before countdown-finished", () => {
    expect(issueOf(run(newWriter(), [[event("ride-started")]]).appendSample(sample(0)))).toEqual(
      stopped(0),
    );
  });
  it.each(["paused", "control-lost", "reconnect-started"])(
    "refuses samples after %s until resumed",
    (name) => {
      const writer = run(newWriter(), [[event("countdown-finished")], [sample(0)], [event(name)]]);
      expect(issueOf(writer.appendSample(sample(1)))).toEqual(stopped(1));
      expect(writer.appendEvent(event("resumed")).ok).toBe(true);
      expect(writer.appendSample(sample(1)).ok).toBe(true);
    },
  );
});

describe("elapsed ordinals", () => {
  const started = () => run(newWriter(), [[event("countdown-finished")], [sample(0)]]);
  it("refuses a second sample with the same active ordinal", () => {
    expect(issueOf(started().appendSample(sample(0)))).toMatchObject({
      code: "order",
      message: "expected strict ordinal 1",
    });
  });
  it("accepts samples after a jump in elapsed ordinal", () => {
    const writer = started();
    expect(writer.appendSample(sample(1), 9).ok).toBe(true);
    expect(writer.appendSample(sample(2)).ok).toBe(false); // default 3 is below 9
    expect(writer.appendSample(sample(2), 10).ok).toBe(true);
  });
  const cases: [string, (w: FitWriter) => { ok: boolean }, object | null][] = [
    ["an event at the last sample's ordinal", (w) => w.appendEvent(event("erg-off"), 1), null],
    [
      "an event one below",
      (w) => w.appendEvent(event("erg-off"), 0),
      { code: "order", message: "elapsed ordinals must not move backwards" },
    ],
    [
      "a sample at the last ordinal",
      (w) => w.appendSample(sample(1), 1),
      { code: "order", message: "sample elapsed ordinals must increase strictly" },
    ],
    [
      "a negative ordinal",
      (w) => w.appendEvent(event("erg-off"), -1),
      { path: "$.elapsedSecondOrdinal", code: "range", message: "expected a non-negative integer" },
    ],
    [
      "a fractional ordinal",
      (w) => w.appendSample(sample(1), 2.5),
      { path: "$.elapsedSecondOrdinal", code: "range" },
    ],
    [
      "an unsafe ordinal",
      (w) => w.appendSample(sample(1), 2 ** 53),
      { path: "$.elapsedSecondOrdinal", code: "range" },
    ],
  ];
  it.each(cases)("%s", (_name, act, expected) => {
    const result = act(started());
    if (expected === null) expect(result.ok).toBe(true);
    else expect(issueOf(result)).toMatchObject(expected);
  });
  it("refuses ordinals whose timestamp passes the date_time range", () => {
    const lastSecondMs = FIT_EPOCH_MS + 4_294_967_290_000;
    const writer = run(newWriter({ startedAtWallMs: lastSecondMs }), [
      [event("countdown-finished")],
    ]);
    expect(writer.appendSample(sample(0), 4).ok).toBe(true);
    expect(issueOf(writer.appendSample(sample(1), 5))).toMatchObject({
      message: "derived sample timestamp exceeds the FIT date_time range",
    });
    expect(writer.appendEvent(event("erg-off"), 4).ok).toBe(true);
    expect(issueOf(writer.appendEvent(event("erg-off"), 5))).toMatchObject({
      message: "derived event timestamp exceeds the FIT date_time range",
    });
  });
});

describe("terminal and finalized writers", () => {
  const ended = (outcome: string) =>
    run(newWriter(), [[event("countdown-finished")], [sample(0)], [event("ended", { outcome })]]);
  it.each(["completed", "ended_early"])(
    "refuses appends after ended %s, naming the outcome",
    (outcome) => {
      const writer = ended(outcome);
      const terminal = {
        path: "$.state",
        code: "state",
        message: `writer is terminal (${outcome})`,
      };
      expect(issueOf(writer.appendSample(sample(1)))).toEqual(terminal);
      expect(issueOf(writer.appendEvent(event("erg-on")))).toEqual(terminal);
      expect(writer.checkpoint().ok).toBe(true);
    },
  );
  it("refuses appends and finalize after discarded", () => {
    const writer = run(newWriter(), [
      [event("countdown-finished")],
      [sample(0)],
      [event("discarded")],
    ]);
    expect(issueOf(writer.appendEvent(event("erg-on")))).toMatchObject({
      message: "writer is terminal (discarded)",
    });
    expect(issueOf(writer.finalize("completed"))).toEqual({
      path: "$.state",
      code: "state",
      message: "writer is terminal (discarded)",
    });
  });
  it("refuses everything once finalized", () => {
    const writer = ended("completed");
    expect(writer.finalize("completed").ok).toBe(true);
    const finalized = { path: "$.state", code: "state", message: "writer is already finalized" };
    expect(issueOf(writer.appendSample(sample(1)))).toEqual(finalized);
    expect(issueOf(writer.checkpoint())).toEqual(finalized);
    expect(issueOf(writer.finalize("completed"))).toEqual(finalized);
    expect(issueOf(writer.restore({} as FitWriterCheckpoint))).toMatchObject({
      message: "restore requires a fresh empty writer",
    });
  });
  const finalizeCases: [string, Step[], string, object][] = [
    [
      "an unknown outcome",
      [[event("countdown-finished")], [sample(0)], [event("ended", { outcome: "completed" })]],
      "done",
      { path: "$.outcome", code: "type", message: "expected a ride outcome" },
    ],
    [
      "no sample",
      [[event("countdown-finished")], [event("ended", { outcome: "completed" })]],
      "completed",
      { path: "$.state", message: "cannot finalize without samples" },
    ],
    [
      "an outcome other than the ended event's",
      [[event("countdown-finished")], [sample(0)], [event("ended", { outcome: "ended_early" })]],
      "completed",
      {
        path: "$.outcome",
        code: "state",
        message: "finalize outcome must match the terminal journal event",
      },
    ],
    [
      "no ended event",
      [[event("countdown-finished")], [sample(0)]],
      "completed",
      { path: "$.outcome", code: "state" },
    ],
  ];
  it.each(finalizeCases)("finalize refuses %s", (_name, steps, outcome, expected) => {
    const writer = run(newWriter(), steps);
    expect(issueOf(writer.finalize(outcome as "completed"))).toMatchObject(expected);
  });
});

describe("hashing inside the writer", () => {
  it.each([
    [
      "throws",
      () => {
        throw new Error("no digest");
      },
      "hash function failed",
    ],
    [
      "answers upper case",
      (b: Uint8Array) => sha256Bytes(b).toUpperCase(),
      "expected lowercase SHA-256 hex",
    ],
    ["answers a short digest", () => "abc", "expected lowercase SHA-256 hex"],
  ] as const)("a hash that %s is refused with code checksum", (_name, hash, message) => {
    const writer = run(newWriter({ sha256: hash }), simpleRide(2));
    const expected = { path: "$.sha256", code: "checksum", message };
    expect(issueOf(writer.checkpoint())).toEqual(expected);
    expect(issueOf(writer.finalize("completed"))).toEqual(expected);
  });
  it("a failed hash leaves the writer unfinalized", () => {
    let failing = true;
    const writer = run(
      newWriter({
        sha256: (b) => {
          if (failing) throw new Error("busy");
          return sha256Bytes(b);
        },
      }),
      simpleRide(2),
    );
    expect(writer.finalize("completed").ok).toBe(false);
    failing = false;
    const done = writer.finalize("completed");
    expect(done.ok && done.value.sha256).toBe(sha256Bytes(finalizedBytes(simpleRide(2))));
  });
});

describe("the encoded file", () => {
  it("passes all three decoders and holds exactly the listed messages and fields", async () => {
    const steps: Step[] = [
      [event("ride-started")],
      [event("countdown-finished")],
      [sample(0, { powerWatts: 201, cadenceRpm: 90, heartRateBpm: 120, receiptMonotonicMs: 5 })],
      [sample(1, { powerWatts: 200, cadenceRpm: 91 })],
      [sample(2, { heartRateBpm: 123 })],
      [event("ended", { outcome: "ended_early" }), 5],
    ];
    const done = run(newWriter(), steps).finalize("ended_early");
    if (!done.ok) throw new Error("finalize");
    expect(done.value.byteCount).toBe(done.value.bytes.length);
    expect(done.value.sha256).toBe(sha256Bytes(done.value.bytes));
    const { sdk, parser } = await expectSoundFit(done.value.bytes);
    const at = (s: number) => new Date(START_MS + s * 1000);
    expect(sdk).toEqual([
      { mesgNum: 0, fields: { type: "activity", manufacturer: "development", timeCreated: at(0) } },
      { mesgNum: 7, fields: { functionalThresholdPower: FTP } },
      {
        mesgNum: 21,
        fields: {
          timestamp: at(0),
          event: "userMarker",
          eventType: "marker",
          data: 0x564c0001,
          eventGroup: 1,
        },
      },
      {
        mesgNum: 21,
        fields: { timestamp: at(0), event: "timer", eventType: "start", eventGroup: 0 },
      },
      { mesgNum: 20, fields: { timestamp: at(1), power: 201, cadence: 90, heartRate: 120 } },
      { mesgNum: 20, fields: { timestamp: at(2), power: 200, cadence: 91 } },
      { mesgNum: 20, fields: { timestamp: at(3), heartRate: 123 } },
      {
        mesgNum: 21,
        fields: { timestamp: at(5), event: "timer", eventType: "stopAll", eventGroup: 0 },
      },
      {
        mesgNum: 19,
        fields: {
          messageIndex: 0,
          timestamp: at(5),
          event: "lap",
          eventType: "stop",
          startTime: at(0),
          totalElapsedTime: 5,
          totalTimerTime: 3,
          sport: "cycling",
          lapTrigger: "sessionEnd",
        },
      },
      {
        mesgNum: 18,
        fields: {
          messageIndex: 0,
          timestamp: at(5),
          event: "session",
          eventType: "stop",
          startTime: at(0),
          sport: "cycling",
          subSport: "virtualActivity",
          totalElapsedTime: 5,
          totalTimerTime: 3,
          firstLapIndex: 0,
          numLaps: 1,
          trigger: "activityEnd",
          // (201 + 200 + 0) / 3 = 133.67; cadence (90 + 91) / 2 = 90.5 rounds up; heart rate 121.5 too.
          avgPower: 134,
          maxPower: 201,
          avgCadence: 91,
          maxCadence: 91,
          avgHeartRate: 122,
          maxHeartRate: 123,
        },
      },
      {
        mesgNum: 34,
        fields: {
          timestamp: at(5),
          totalTimerTime: 3,
          numSessions: 1,
          type: "manual",
          event: "activity",
          eventType: "stop",
        },
      },
    ]);
    expect(parser.records?.map((r) => [r.power, r.cadence, r.heart_rate])).toEqual([
      [201, 90, 120],
      [200, 91, undefined],
      [undefined, undefined, 123],
    ]);
    expect(parser.sessions?.[0]).toMatchObject({
      avg_power: 134,
      total_timer_time: 3,
      total_elapsed_time: 5,
      sub_sport: "virtual_activity",
    });
  });

  it("writes no power aggregates when no sample has power", async () => {
    const { sdk } = await expectSoundFit(finalizedBytes(simpleRide(3, () => ({ cadenceRpm: 80 }))));
    const session = sdk.find((m) => m.mesgNum === 18)!.fields;
    expect(session).not.toHaveProperty("avgPower");
    expect(session).not.toHaveProperty("maxPower");
    expect(session).not.toHaveProperty("avgHeartRate");
    expect(session).toMatchObject({ avgCadence: 80, maxCadence: 80 });
  });

  const timelines: [string, Step[], string[]][] = [
    [
      "control-lost while running: stop, then its marker; regained and resumed restart",
      [
        [event("countdown-finished")],
        [sample(0)],
        [event("control-lost")],
        [event("control-regained")],
        [event("resumed")],
        [sample(1)],
        [event("ended", { outcome: "completed" })],
      ],
      [
        "start@0",
        "record@1",
        "stop@1",
        "marker:3000@1",
        "marker:3100@1",
        "start@1",
        "record@2",
        "stopAll@2",
      ],
    ],
    [
      "control-lost while stopped: only the marker",
      [
        [event("countdown-finished")],
        [sample(0)],
        [event("paused")],
        [event("control-lost")],
        [event("resumed")],
        [sample(1)],
        [event("ended", { outcome: "completed" })],
      ],
      ["start@0", "record@1", "stop@1", "marker:3000@1", "start@1", "record@2", "stopAll@2"],
    ],
    [
      "a second resumed writes no second start",
      [
        [event("countdown-finished")],
        [sample(0)],
        [event("resumed")],
        [sample(1)],
        [event("ended", { outcome: "completed" })],
      ],
      ["start@0", "record@1", "record@2", "stopAll@2"],
    ],
    [
      "ended while paused writes only the stop_all",
      [
        [event("countdown-finished")],
        [sample(0)],
        [event("paused")],
        [event("ended", { outcome: "completed" }), 4],
      ],
      ["start@0", "record@1", "stop@1", "stopAll@4"],
    ],
    [
      "every coded event writes its marker, the others none",
      [
        [event("ride-started")],
        [event("countdown-finished")],
        [sample(0)],
        [event("erg-off")],
        [event("erg-on")],
        [event("intensity-changed", { percent: 95 })],
        [event("intensity-lock-engaged", { percent: 255 })],
        [event("intensity-lock-released", { percent: 0 })],
        [event("target-changed", { watts: 300 })],
        [event("jumped", { activeSeconds: 30 })],
        [event("resumed-from-snapshot")],
        [event("reconnect-started")],
        [event("resumed")],
        [sample(1)],
        [event("ended", { outcome: "completed" })],
      ],
      [
        "marker:1@0",
        "start@0",
        "record@1",
        "marker:100@1",
        "marker:200@1",
        "marker:105f@1",
        "marker:11ff@1",
        "marker:1200@1",
        "marker:3200@1",
        "stop@1",
        "start@1",
        "record@2",
        "stopAll@2",
      ],
    ],
  ];
  it.each(timelines)("%s", async (_name, steps, expected) => {
    const bytes = finalizedBytes(steps);
    expect(timeline((await expectSoundFit(bytes)).sdk)).toEqual(expected);
  });
});

describe("checkpoint and restore", () => {
  const steps: Step[] = [
    [event("countdown-finished")],
    [sample(0, { powerWatts: 180 })],
    [event("intensity-changed", { percent: 105 }), 1],
    [sample(1), 3],
  ];
  const checkpointOf = (writer: FitWriter) => {
    const made = writer.checkpoint();
    if (!made.ok) throw new Error("checkpoint");
    return made.value;
  };

  it("hashes the compact JSON of the entries with their keys in the order given", () => {
    const checkpoint = checkpointOf(run(newWriter(), steps.slice(0, 3)));
    const text =
      `{"schemaVersion":1,"startedAtWallMs":${START_MS},"ftpWatts":250,"entries":[` +
      `{"kind":"event","elapsedSecondOrdinal":0,"value":{"kind":"journalEvent","event":"countdown-finished"}},` +
      `{"kind":"sample","elapsedSecondOrdinal":1,"value":{"kind":"journalSample","workoutTick":0,"activeSecondOrdinal":0,` +
      `"targetWatts":200,"intensityPercent":100,"ergOn":true,"powerWatts":180}},` +
      `{"kind":"event","elapsedSecondOrdinal":1,"value":{"kind":"journalEvent","event":"intensity-changed","percent":105}}]}`;
    expect(checkpointText(START_MS, FTP, checkpoint.entries)).toBe(text);
    expect(checkpoint.checksum).toBe(sha256Text(text));
  });

  it("writes lone surrogate halves as U+FFFD", () => {
    expect([...utf8Bytes("a\ud800b")]).toEqual([0x61, 0xef, 0xbf, 0xbd, 0x62]);
    expect([...utf8Bytes("\udc00")]).toEqual([0xef, 0xbf, 0xbd]);
    expect([...utf8Bytes("\ud83d\ude00")]).toEqual([0xf0, 0x9f, 0x98, 0x80]);
  });

  it("a restored writer continues and finalizes to the same bytes", () => {
    const rest: Step[] = [[sample(2), 4], [event("ended", { outcome: "completed" })]];
    const original = run(newWriter(), steps);
    const restored = newWriter();
    expect(restored.restore(checkpointOf(original))).toEqual({ ok: true, value: undefined });
    const a = run(original, rest).finalize("completed");
    const b = run(restored, rest).finalize("completed");
    expect(a.ok && b.ok && a.value.sha256 === b.value.sha256).toBe(true);
  });

  it("a checkpoint is a copy: editing it changes neither the writer nor a later checkpoint", () => {
    const writer = run(newWriter(), steps);
    const first = checkpointOf(writer);
    (first.entries[1]!.value as { powerWatts?: number }).powerWatts = 999;
    expect(checkpointOf(writer).checksum).not.toBe(
      sha256Text(checkpointText(START_MS, FTP, first.entries)),
    );
  });

  const edit = (change: (c: Record<string, unknown>) => void) => {
    const copy = JSON.parse(JSON.stringify(checkpointOf(run(newWriter(), steps))));
    change(copy);
    return copy as FitWriterCheckpoint;
  };
  const refusals: [string, () => { writer: FitWriter; checkpoint: unknown }, object][] = [
    [
      "into a writer with entries",
      () => ({ writer: run(newWriter(), [[event("erg-on")]]), checkpoint: edit(() => {}) }),
      { path: "$.state", code: "state", message: "restore requires a fresh empty writer" },
    ],
    [
      "a non-object",
      () => ({ writer: newWriter(), checkpoint: "checkpoint" }),
      { path: "$.checkpoint", code: "type", message: "expected an object" },
    ],
    [
      "an extra field",
      () => ({ writer: newWriter(), checkpoint: edit((c) => (c.rider = "x")) }),
      { path: "$.checkpoint", code: "type", message: "unexpected checkpoint field" },
    ],
    [
      "schema version 2",
      () => ({ writer: newWriter(), checkpoint: edit((c) => (c.schemaVersion = 2)) }),
      { path: "$.checkpoint.schemaVersion", code: "state", message: "unsupported checkpoint" },
    ],
    [
      "an entry with an extra key",
      () => ({
        writer: newWriter(),
        checkpoint: edit(
          (c) => ((c.entries as object[])[0] = { ...(c.entries as object[])[0], at: 1 }),
        ),
      }),
      { path: "$.checkpoint.entries", code: "type", message: "expected valid writer entries" },
    ],
    [
      "an entry whose value is malformed",
      () => ({
        writer: newWriter(),
        checkpoint: edit(
          (c) => ((c.entries as { value: object }[])[1]!.value = { kind: "journalSample" }),
        ),
      }),
      { path: "$.checkpoint.entries" },
    ],
    [
      "an event entry holding a sample",
      () => ({
        writer: newWriter(),
        checkpoint: edit((c) => ((c.entries as { kind: string }[])[1]!.kind = "event")),
      }),
      { path: "$.checkpoint.entries" },
    ],
    [
      "a text FTP",
      () => ({ writer: newWriter(), checkpoint: edit((c) => (c.ftpWatts = "250")) }),
      { path: "$.checkpoint", code: "type", message: "invalid initialization fields" },
    ],
    [
      "another FTP",
      () => ({ writer: newWriter({ ftpWatts: 251 }), checkpoint: edit(() => {}) }),
      { path: "$.checkpoint", code: "state", message: "checkpoint initialization mismatch" },
    ],
    [
      "another start",
      () => ({ writer: newWriter({ startedAtWallMs: START_MS + 1 }), checkpoint: edit(() => {}) }),
      { message: "checkpoint initialization mismatch" },
    ],
    [
      "edited entries",
      () => ({
        writer: newWriter(),
        checkpoint: edit(
          (c) => ((c.entries as { value: { powerWatts: number } }[])[1]!.value.powerWatts = 181),
        ),
      }),
      { path: "$.checkpoint.checksum", code: "checksum", message: "checksum mismatch" },
    ],
    [
      "a missing checksum",
      () => ({ writer: newWriter(), checkpoint: edit((c) => delete c.checksum) }),
      { message: "checksum mismatch" },
    ],
  ];
  it.each(refusals)("refuses %s", (_name, make, expected) => {
    const { writer, checkpoint } = make();
    expect(issueOf(writer.restore(checkpoint as FitWriterCheckpoint))).toMatchObject(expected);
  });

  it("a replay refusal empties the writer again", () => {
    // A sealed checkpoint whose entries no writer would take: a sample before the timer starts.
    const entries = [
      { kind: "sample", elapsedSecondOrdinal: 1, value: sample(0) },
      { kind: "event", elapsedSecondOrdinal: 1, value: event("countdown-finished") },
    ] as FitWriterCheckpoint["entries"];
    const checkpoint: FitWriterCheckpoint = {
      schemaVersion: 1,
      startedAtWallMs: START_MS,
      ftpWatts: FTP,
      entries,
      checksum: sha256Text(checkpointText(START_MS, FTP, entries)),
    };
    const writer = newWriter();
    expect(issueOf(writer.restore(checkpoint))).toMatchObject({ code: "timer-stopped" });
    const partial: FitWriterCheckpoint = {
      ...checkpoint,
      entries: [
        ...steps.map(([e], i) => ({
          kind: e.kind === "journalSample" ? "sample" : "event",
          elapsedSecondOrdinal: [0, 1, 1, 3][i]!,
          value: e,
        })),
        { kind: "sample", elapsedSecondOrdinal: 2, value: sample(2) },
      ] as FitWriterCheckpoint["entries"],
    };
    const sealed = {
      ...partial,
      checksum: sha256Text(checkpointText(START_MS, FTP, partial.entries)),
    };
    const second = newWriter();
    expect(issueOf(second.restore(sealed))).toMatchObject({
      message: "sample elapsed ordinals must increase strictly",
    });
    // Empty again: the timer is stopped, ordinal 0 is expected, and a fresh restore is allowed.
    expect(issueOf(second.appendSample(sample(0)))).toMatchObject({ code: "timer-stopped" });
    expect(second.restore(checkpointOf(run(newWriter(), steps))).ok).toBe(true);
  });
});

describe("reproducible bytes", () => {
  it("the library stays pinned to the exact versions the stored hash was made with", () => {
    const pkg = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8"));
    expect(pkg.dependencies["@garmin/fitsdk"]).toBe("21.222.0");
    expect(pkg.devDependencies["fit-file-parser"]).toBe("6.2.8");
  });
  it("a stored fixture ride rebuilds to the same SHA-256", async () => {
    const steps: Step[] = [
      [event("ride-started")],
      [event("countdown-finished")],
      ...Array.from({ length: 120 }, (_, i): Step => [
        sample(i, {
          powerWatts: 150 + (i % 17) * 7,
          cadenceRpm: 85 + (i % 5),
          heartRateBpm: 110 + Math.floor(i / 4),
        }),
      ]),
      [event("paused")],
      [event("resumed"), 130],
      [event("intensity-changed", { percent: 110 })],
      ...Array.from({ length: 60 }, (_, i): Step => [
        sample(120 + i, { powerWatts: 220, targetWatts: 220 }),
        131 + i,
      ]),
      [event("ended", { outcome: "completed" })],
    ];
    const bytes = finalizedBytes(steps);
    await expectSoundFit(bytes);
    expect(sha256Bytes(bytes)).toBe(STORED_FIXTURE_SHA256);
  });
});

const STORED_FIXTURE_SHA256 = "cd1d6829ffc54bdda5983b3d13fddf72974353814dbf3fc9eeff82ba05c2746b";
