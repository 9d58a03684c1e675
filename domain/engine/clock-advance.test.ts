import { describe, expect, it } from "vitest";
import { contentOf } from "../content/fixtures";
import { applyEngineEvent } from "./apply-engine-event";
import type { EngineEvent, EngineState } from "./engine-types";
import { startAfterPreflightCountdown } from "./entry-points";
import {
  advance,
  apply,
  compact,
  compactEvents,
  journalSamples,
  must,
  pedal,
  readyState,
  ride,
  type FixtureOptions,
} from "./fixtures";
import { createRideMetricsAccumulator } from "./ride-metrics";
import { workoutTickOf } from "./queries";
import { restoreEngineSnapshot } from "./restore-snapshot";
import { serializeEngineSnapshot } from "./snapshot";

const ridingAt = (anchorMs: number, options: FixtureOptions = {}): EngineState =>
  must(startAfterPreflightCountdown(readyState(options), anchorMs)).state;

const sample = (receiptMonotonicMs: number, extra: object = {}): EngineEvent =>
  ({
    kind: "trainerSample",
    monotonicMs: receiptMonotonicMs,
    receiptMonotonicMs,
    connectionGeneration: 1,
    ...extra,
  }) as EngineEvent;

const at = (kind: EngineEvent["kind"], monotonicMs: number, extra: object = {}) =>
  ({ kind, monotonicMs, ...extra }) as EngineEvent;

describe("the active-second grid", () => {
  it("closes a second exactly 1000 ms after the anchor", () => {
    const riding = ridingAt(10_000);
    const before = apply(riding, advance(10_999));
    expect(before.effects).toEqual([]);
    const closed = apply(before.state, advance(11_000));
    expect(compact(closed.effects)).toBe("S:0 M");
    expect(closed.state).toMatchObject({ activeWorkoutSeconds: 1, activeMsIntoSecond: 0 });
  });

  it("a late advance closes every second it passed and keeps the fraction", () => {
    const result = apply(ridingAt(10_000), advance(13_500));
    expect(compact(result.effects)).toBe("S:0 M S:1 M S:2 M");
    expect(result.state).toMatchObject({ activeWorkoutSeconds: 3, activeMsIntoSecond: 500 });
    expect(journalSamples(result.effects).map((s) => s.activeSecondOrdinal)).toEqual([0, 1, 2]);
  });

  it("fractional times whose sum rounds to a whole second close that second", () => {
    // anchor + (1000 - into) rounds above the stop, while into + (stop - anchor) rounds to 1000.
    const anchor = 221.22189655471303;
    const into = 344.48968982909724;
    const stop = 876.7322067256157;
    expect(anchor + (1000 - into) > stop && into + (stop - anchor) >= 1000).toBe(true);
    const riding = Object.freeze({
      ...ridingAt(100),
      activeTimeAnchorMs: anchor,
      activeMsIntoSecond: into,
      lastTrainerEvidenceMs: anchor,
      lastMonotonicMs: anchor,
    });
    const result = apply(riding, advance(stop));
    expect(compact(result.effects)).toBe("S:0 M");
    expect(result.state).toMatchObject({ activeWorkoutSeconds: 1, activeMsIntoSecond: 0 });
    expect(restoreEngineSnapshot(serializeEngineSnapshot(result.state)).ok).toBe(true);
  });

  it("a pause keeps the milliseconds counted; the next second closes 600 ms after the resume", () => {
    const paused = ride(ridingAt(10_000), [advance(10_400), at("manualPause", 10_400)]).state;
    expect(paused.activeMsIntoSecond).toBe(400);
    const counting = ride(paused, [at("requestResume", 20_000), at("confirmResume", 20_000)]).state;
    const resumed = apply(counting, advance(23_599));
    expect(compact(resumed.effects)).toBe("J:resumed T:start-resume T:set-target-power{100}");
    expect(resumed.state).toMatchObject({
      activeTimeAnchorMs: 23_599,
      lastTrainerEvidenceMs: 23_000,
    });
    expect(compact(apply(resumed.state, advance(23_600)).effects)).toBe("S:0 M");
  });
});

describe("trainer silence", () => {
  it("closes the seconds up to the deadline, then pauses into reconnecting", () => {
    const riding = apply(ridingAt(19_600), sample(20_000)).state;
    expect(riding.lastTrainerEvidenceMs).toBe(20_000);
    const result = apply(riding, advance(25_400));
    // No keepalive at the fifth second: the advance stopped at the silence deadline.
    expect(compact(result.effects)).toBe(
      "S:0 M S:1 M S:2 M S:3 M S:4 M J:reconnect-started T:pause",
    );
    expect(result.state).toMatchObject({
      phase: "reconnecting",
      activeWorkoutSeconds: 5,
      activeMsIntoSecond: 400,
      activeTimeAnchorMs: null,
      controlGranted: false,
      trainerConnected: true,
      lastTrainerEvidenceMs: null,
      lastMonotonicMs: 25_400,
    });
  });

  it("a reading received at or after the deadline does not move the evidence", () => {
    const riding = apply(ridingAt(19_600), sample(20_000)).state;
    expect(apply(riding, sample(25_000)).state.lastTrainerEvidenceMs).toBe(20_000);
    expect(apply(riding, sample(24_999)).state.lastTrainerEvidenceMs).toBe(24_999);
  });

  it("wins over an ERG re-entry landing on the same instant", () => {
    const ergOff = ride(ridingAt(10_000), [
      at("requestErgOff", 10_000),
      at("requestErgOn", 12_000),
      at("confirmErgOn", 12_000),
    ]).state;
    expect(ergOff.countdownEndsAtMs).toBe(15_000);
    const result = apply(ergOff, advance(16_000));
    expect(compactEvents(result.effects)).toBe("J:reconnect-started T:pause");
    expect(result.state.phase).toBe("reconnecting");
  });

  it("a restored state whose evidence lies before its anchor goes silent at the anchor", () => {
    const riding = ridingAt(10_000);
    const stale = { ...riding, activeMsIntoSecond: 300, lastTrainerEvidenceMs: 1_000 };
    const result = apply(Object.freeze(stale), advance(12_000));
    expect(compact(result.effects)).toBe("J:reconnect-started T:pause");
    expect(result.state).toMatchObject({ activeWorkoutSeconds: 0, activeMsIntoSecond: 300 });
  });

  it("never comes on a ride without a trainer", () => {
    const result = apply(ridingAt(10_000, { trainerless: true }), advance(40_000));
    expect(result.state.phase).toBe("riding");
    expect(result.effects.filter((e) => e.kind === "trainerIntent")).toEqual([]);
    const samples = journalSamples(result.effects);
    expect(samples).toHaveLength(30);
    expect(samples.every((s) => !s.ergOn && s.targetWatts === 100)).toBe(true);
  });
});

describe("trainer and heart-rate readings", () => {
  it("the later receipt in a second wins; an earlier one arriving after it is dropped", () => {
    const riding = ride(ridingAt(10_000), [
      sample(10_300, { powerWatts: 150, cadenceRpm: 80 }),
      sample(10_700, { powerWatts: 170 }),
      sample(10_500, { powerWatts: 999 }),
      { kind: "hrSample", monotonicMs: 10_800, receiptMonotonicMs: 10_800, heartRateBpm: 140 },
    ]).state;
    expect(riding.pendingTrainerSamples).toEqual([{ receiptMonotonicMs: 10_700, powerWatts: 170 }]);
    const [journal, metrics] = apply(riding, advance(11_000)).effects;
    expect(journal).toEqual({
      kind: "journalSample",
      workoutTick: 0,
      activeSecondOrdinal: 0,
      powerWatts: 170,
      heartRateBpm: 140,
      receiptMonotonicMs: 10_700,
      targetWatts: 100,
      intensityPercent: 100,
      ergOn: true,
    });
    expect(Object.keys(journal!)).toEqual([
      "kind",
      "workoutTick",
      "activeSecondOrdinal",
      "powerWatts",
      "heartRateBpm",
      "receiptMonotonicMs",
      "targetWatts",
      "intensityPercent",
      "ergOn",
    ]);
    expect(metrics).toEqual({ kind: "metricsSample", powerWatts: 170, heartRateBpm: 140 });
  });

  it("a receipt before the grid origin is not kept", () => {
    const riding = apply(ridingAt(10_000), advance(10_400)).state;
    const early = apply(riding, sample(9_000, { monotonicMs: 10_400 }));
    expect(early.state.pendingTrainerSamples).toEqual([]);
    expect(early.state.lastTrainerEvidenceMs).toBe(10_000);
    const paused = ride(riding, [at("manualPause", 10_400)]).state;
    expect(paused.activeMsIntoSecond).toBe(400);
  });

  it("a reading received in the future waits for its own second", () => {
    const riding = apply(ridingAt(10_000), sample(12_500, { powerWatts: 210 })).state;
    const result = apply(riding, advance(13_000));
    const samples = journalSamples(result.effects);
    expect(samples.map((s) => s.powerWatts)).toEqual([undefined, undefined, 210]);
  });

  it("a second without readings journals none and the metrics count it as 0 W", () => {
    const [journal, metrics] = apply(ridingAt(10_000), advance(11_000)).effects;
    expect(journal).not.toHaveProperty("powerWatts");
    expect(journal).not.toHaveProperty("cadenceRpm");
    expect(journal).not.toHaveProperty("receiptMonotonicMs");
    expect(metrics).toEqual({ kind: "metricsSample" });
  });

  const refusals: [string, EngineEvent, string, string][] = [
    [
      "a fractional generation",
      sample(10_100, { connectionGeneration: 0.5 }),
      "out-of-range",
      "generation must be a non-negative integer",
    ],
    [
      "another generation",
      sample(10_100, { connectionGeneration: 2 }),
      "stale-generation",
      "sample from a stale connection",
    ],
    [
      "a negative power",
      sample(10_100, { powerWatts: -1 }),
      "out-of-range",
      "sample values must be finite and non-negative",
    ],
    [
      "a non-finite cadence",
      sample(10_100, { cadenceRpm: Infinity }),
      "out-of-range",
      "sample values must be finite and non-negative",
    ],
    [
      "a negative receipt",
      sample(-1, { monotonicMs: 10_100 }),
      "out-of-range",
      "sample values must be finite and non-negative",
    ],
    [
      "a NaN receipt",
      sample(NaN, { monotonicMs: 10_100 }),
      "out-of-range",
      "sample values must be finite and non-negative",
    ],
    [
      "a heart rate of 0",
      { kind: "hrSample", monotonicMs: 10_100, receiptMonotonicMs: 10_100, heartRateBpm: 0 },
      "out-of-range",
      "heart rate sample must be finite and positive",
    ],
    [
      "a non-finite heart rate",
      { kind: "hrSample", monotonicMs: 10_100, receiptMonotonicMs: 10_100, heartRateBpm: NaN },
      "out-of-range",
      "heart rate sample must be finite and positive",
    ],
  ];
  it.each(refusals)("refuses %s", (_name, event, code, message) => {
    const state = ridingAt(10_000);
    expect(applyEngineEvent(state, event)).toEqual({
      state,
      effects: [],
      rejection: { code, message },
    });
  });

  it("refuses a trainer reading while the trainer is marked disconnected", () => {
    const lost = apply(ridingAt(10_000), at("trainerLost", 10_000, { generation: 1 })).state;
    const back = apply(lost, at("trainerConnected", 10_000, { generation: 1 })).state;
    const erg = ride(back, [at("trainerControlGranted", 10_000, { generation: 1 })]).state;
    expect(erg.phase).toBe("reconnecting");
    expect(applyEngineEvent(erg, sample(10_100)).rejection?.code).toBe("illegal-phase");
  });
});

describe("targets", () => {
  it("on a flat target re-sends it every fifth active second", () => {
    const { effects } = pedal(ridingAt(1000), 1000, 11);
    expect(compactEvents(effects)).toBe("T:set-target-power{100} T:set-target-power{100}");
    const samples = journalSamples(effects);
    expect(samples).toHaveLength(11);
  });

  it("sends a step change when the second before the step closes", () => {
    const riding = apply(ridingAt(1000), at("seekTo", 1000, { tick: 118 }));
    expect(compact(riding.effects)).toBe(
      "J:jumped{0} T:set-target-power{197} J:target-changed{197}",
    );
    const { effects } = pedal(riding.state, 1000, 3);
    expect(compact(effects)).toBe(
      "S:118/0 M T:set-target-power{198} J:target-changed{198} " +
        "S:119/1 M T:set-target-power{200} J:target-changed{200} S:120/2 M",
    );
  });

  it("an ERG re-entry landing inside an advance turns the later seconds back to ERG", () => {
    const ergOff = ride(ridingAt(1000), [
      at("requestErgOff", 1000),
      at("requestErgOn", 1200),
      at("confirmErgOn", 1200),
    ]).state;
    const { effects, state } = pedal(ergOff, 1000, 4);
    expect(compact(effects)).toBe(
      "S:0 M S:1 M S:2 M J:erg-on T:start-resume T:set-target-power{100} J:target-changed{100} S:3 M",
    );
    expect(journalSamples(effects).map((s) => s.ergOn)).toEqual([false, false, false, true]);
    expect(state).toMatchObject({ phase: "riding", countdownEndsAtMs: null, lastTargetWatts: 100 });
  });

  it("a changed intensity is sent at once and holds for the following seconds", () => {
    const riding = apply(ridingAt(1000), at("adjustIntensity", 1000, { deltaPercent: -10 })).state;
    const { effects } = pedal(riding, 1000, 1);
    expect(journalSamples(effects)[0]).toMatchObject({ targetWatts: 90, intensityPercent: 90 });
  });
});

describe("jumps", () => {
  const at62 = (tick: number) => apply(ridingAt(1000), at("seekTo", 1000, { tick })).state;
  const rows: [string, () => EngineState, EngineEvent, number | [string, string]][] = [
    ["a rewind at tick 62 goes to 0", () => at62(62), at("rewindInterval", 1000), 0],
    ["a rewind at tick 63 goes to 60", () => at62(63), at("rewindInterval", 1000), 60],
    ["a skip at tick 62 goes to 120", () => at62(62), at("skipInterval", 1000), 120],
    ["a skip from the first second goes to 60", () => ridingAt(1000), at("skipInterval", 1000), 60],
    [
      "a skip on the last step",
      () => at62(150),
      at("skipInterval", 1000),
      ["out-of-range", "there is no next interval"],
    ],
    [
      "a rewind at the first second",
      () => ridingAt(1000),
      at("rewindInterval", 1000),
      ["out-of-range", "the ride is at its first second"],
    ],
    [
      "a seek to the end",
      () => ridingAt(1000),
      at("seekTo", 1000, { tick: 180 }),
      ["out-of-range", "a seek lands on another whole second inside the plan"],
    ],
    [
      "a seek to the current tick",
      () => at62(62),
      at("seekTo", 1000, { tick: 62 }),
      ["out-of-range", "a seek lands on another whole second inside the plan"],
    ],
    [
      "a seek to a fraction",
      () => ridingAt(1000),
      at("seekTo", 1000, { tick: 1.5 }),
      ["out-of-range", "a seek lands on another whole second inside the plan"],
    ],
    ["a seek to the last second", () => ridingAt(1000), at("seekTo", 1000, { tick: 179 }), 179],
  ];
  it.each(rows)("%s", (_name, build, event, expected) => {
    const state = build();
    const result = applyEngineEvent(state, event);
    if (typeof expected === "number") expect(workoutTickOf(must(result).state)).toBe(expected);
    else
      expect(result).toEqual({
        state,
        effects: [],
        rejection: { code: expected[0], message: expected[1] },
      });
  });

  it("a jump back into a skip cuts it and lowers the ordinal", () => {
    const trainerless = ridingAt(1000, { trainerless: true });
    const { state, effects } = ride(trainerless, [
      advance(6000),
      at("seekTo", 6000, { tick: 100 }),
      advance(9000),
      at("seekTo", 9000, { tick: 50 }),
    ]);
    expect(compactEvents(effects)).toBe("J:jumped{5} J:jumped{5}");
    expect(state.skips).toEqual([{ fromTick: 5, toTick: 50 }]);
    expect(state.activeWorkoutSeconds).toBe(5);
    expect(workoutTickOf(state)).toBe(50);
  });

  it("in ERG Off a jump changes no target", () => {
    const ergOff = apply(ridingAt(1000), at("requestErgOff", 1000)).state;
    expect(compact(apply(ergOff, at("seekTo", 1000, { tick: 130 })).effects)).toBe("J:jumped{0}");
  });

  it("a skip that stands ends the ride early; rewinding before it gives a completed ride", () => {
    const trainerless = ridingAt(1000, { trainerless: true });
    const skipped = ride(trainerless, [at("seekTo", 1000, { tick: 170 }), advance(11_000)]);
    expect(compactEvents(skipped.effects)).toBe("J:jumped{0} J:ended{ended_early}");
    expect([
      skipped.state.phase,
      skipped.state.outcome,
      skipped.state.activeWorkoutSeconds,
    ]).toEqual(["finalized", "ended_early", 10]);
    const rewound = ride(trainerless, [
      at("seekTo", 1000, { tick: 100 }),
      advance(6000),
      at("seekTo", 6000, { tick: 0 }),
      advance(186_000),
    ]);
    expect(compactEvents(rewound.effects)).toBe("J:jumped{0} J:jumped{0} J:ended{completed}");
    const samples = journalSamples(rewound.effects);
    expect(samples.at(-1)).toMatchObject({ workoutTick: 179, activeSecondOrdinal: 179 });
    expect(rewound.state).toMatchObject({
      outcome: "completed",
      activeWorkoutSeconds: 180,
      skips: [],
    });
  });
});

describe("an FTP assessment", () => {
  const assessmentAt110 = () =>
    ride(ridingAt(1000, { assessment: true }), [
      at("adjustIntensity", 1000, { deltaPercent: 5 }),
      at("adjustIntensity", 1000, { deltaPercent: 5 }),
    ]).state;

  it("holds intensity at 100 through the scored interval and remembers the rider's", () => {
    const { effects, state } = pedal(assessmentAt110(), 1000, 125);
    const events = compactEvents(effects)
      .split(" ")
      .filter((e) => e.startsWith("J:intensity"));
    expect(events).toEqual(["J:intensity-lock-engaged{110}", "J:intensity-lock-released{110}"]);
    const samples = journalSamples(effects);
    expect(samples[59]).toMatchObject({ workoutTick: 59, intensityPercent: 110, targetWatts: 110 });
    expect(samples[60]).toMatchObject({ workoutTick: 60, intensityPercent: 100, targetWatts: 100 });
    expect(samples[119]).toMatchObject({ intensityPercent: 100, targetWatts: 198 });
    expect(samples[120]).toMatchObject({ intensityPercent: 110, targetWatts: 220 });
    expect(state).toMatchObject({
      intensityPercent: 110,
      lockedIntensityPercent: null,
      assessmentEligible: true,
    });
    const engaged = effects.findIndex(
      (e) => e.kind === "journalEvent" && e.event === "intensity-lock-engaged",
    );
    expect(effects[engaged + 1]).toMatchObject({ kind: "journalSample", workoutTick: 60 });
  });

  it("refuses an intensity change inside the interval", () => {
    const inside = pedal(assessmentAt110(), 1000, 61).state;
    expect(inside.lockedIntensityPercent).toBe(110);
    expect(
      applyEngineEvent(inside, at("adjustIntensity", 62_000, { deltaPercent: -5 })).rejection,
    ).toEqual({
      code: "out-of-range",
      message: "intensity is fixed at 100% during the scored assessment interval",
    });
  });

  it("releases the lock just before the end when the interval runs to the plan's end", () => {
    const content = contentOf(
      [
        [120, 60, 60],
        [60, 80, 120],
      ],
      {
        ftpAssessmentProtocol: {
          protocolVersion: 1,
          scoredIntervalStartTick: 120,
          scoredIntervalEndTick: 180,
          rule: "ramp_75_best_rolling_60s",
        },
      },
    );
    const { effects, state } = pedal(ridingAt(1000, { assessment: true, content }), 1000, 180);
    expect(compactEvents(effects).split(" ").slice(-4)).toEqual([
      "J:target-changed{239}",
      "J:intensity-lock-released{100}",
      "T:stop",
      "J:ended{completed}",
    ]);
    expect(state).toMatchObject({
      phase: "finalized",
      lockedIntensityPercent: null,
      assessmentEligible: true,
    });
  });

  const losses: [string, (inside: EngineState) => EngineState][] = [
    [
      "a scored second ridden in ERG Off",
      (s) => pedal(apply(s, at("requestErgOff", 62_000)).state, 62_000, 1).state,
    ],
    ["a pause", (s) => apply(s, at("manualPause", 62_000)).state],
    ["trainer silence", (s) => apply(s, advance(80_000)).state],
    ["control loss", (s) => apply(s, at("trainerControlLost", 62_000, { generation: 1 })).state],
  ];
  it.each(losses)("loses its eligibility by %s inside the interval", (_name, leave) => {
    const inside = pedal(assessmentAt110(), 1000, 61).state;
    expect(inside.assessmentEligible).toBe(true);
    expect(leave(inside).assessmentEligible).toBe(false);
  });

  it("loses its eligibility by riding into the interval in ERG Off", () => {
    const before = pedal(assessmentAt110(), 1000, 58).state;
    const ergOff = apply(before, at("requestErgOff", 59_000)).state;
    expect(ergOff.assessmentEligible).toBe(true);
    const into = pedal(ergOff, 59_000, 2).state;
    expect(into).toMatchObject({ activeWorkoutSeconds: 60, assessmentEligible: true });
    expect(pedal(into, 61_000, 1).state.assessmentEligible).toBe(false);
  });

  const endings: [string, EngineEvent[], string][] = [
    [
      "saved as ended early",
      [at("requestEnd", 62_000), at("endChoice", 62_000, { choice: "save-ended-early" })],
      "J:paused T:pause J:intensity-lock-released{110} T:stop J:ended{ended_early}",
    ],
    [
      "discarded from the end question",
      [at("requestEnd", 62_000), at("endChoice", 62_000, { choice: "discard" })],
      "J:paused T:pause J:intensity-lock-released{110} T:stop J:discarded",
    ],
    [
      "discarded from a pause",
      [at("manualPause", 62_000), at("discard", 62_000)],
      "J:paused T:pause J:intensity-lock-released{110} T:stop J:discarded",
    ],
  ];
  it.each(endings)("releases a held lock when %s", (_name, events, expected) => {
    const inside = pedal(assessmentAt110(), 1000, 61).state;
    const { state, effects } = ride(inside, events);
    expect(compact(effects)).toBe(expected);
    expect(state.lockedIntensityPercent).toBeNull();
  });

  it("keeps its eligibility by a pause before the interval", () => {
    const before = pedal(assessmentAt110(), 1000, 30).state;
    expect(apply(before, at("manualPause", 31_000)).state.assessmentEligible).toBe(true);
  });
});

describe("metrics samples feed the accumulator one second at a time", () => {
  it("a second without power counts 0 W; the average stays null until some power", () => {
    const accumulator = createRideMetricsAccumulator();
    const { effects } = ride(ridingAt(1000, { trainerless: true }), [advance(4000)]);
    for (const effect of effects)
      if (effect.kind === "metricsSample") accumulator.addActiveSecond(effect);
    expect(accumulator.snapshot()).toMatchObject({
      activeSeconds: 3,
      averagePowerWatts: null,
      kilojoules: 0,
    });
  });
});
