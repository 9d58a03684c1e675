import { describe, expect, it } from "vitest";
import type { EnginePhase } from "./constants";
import type { EngineEffect, EngineEvent, EngineState } from "./engine-types";
import { startAfterPreflightCountdown } from "./entry-points";
import { compactEvents, journalSamples, must, pedal, readyState, ride } from "./fixtures";
import { workoutTickOf } from "./queries";
import { createRideMetricsAccumulator } from "./ride-metrics";

type Scene = [
  name: string,
  play: (state: EngineState) => { state: EngineState; effects: EngineEffect[] },
  events: string,
  phase: EnginePhase,
];

const at = (kind: EngineEvent["kind"], monotonicMs: number, extra: object = {}) =>
  ({ kind, monotonicMs, ...extra }) as EngineEvent;
const events =
  (...list: EngineEvent[]) =>
  (state: EngineState) =>
    ride(state, list);
const keepalives = (watts: number, count: number) =>
  Array.from({ length: count }, () => "T:set-target-power{" + watts + "}").join(" ");
const ramp = (...watts: number[]) =>
  watts.map((w) => "T:set-target-power{" + w + "} J:target-changed{" + w + "}").join(" ");

/** Plays the scenes in order, checking each one's journal events, intents and phase. */
function play(start: EngineState, scenes: readonly Scene[]) {
  const effects: EngineEffect[] = [];
  let state = start;
  for (const [name, step, expected, phase] of scenes) {
    const played = step(state);
    expect(compactEvents(played.effects), name).toBe(expected);
    expect(played.state.phase, name).toBe(phase);
    effects.push(...played.effects);
    state = played.state;
  }
  return { state, effects };
}

describe("the 180 s workout ridden through everything", () => {
  it("start, pause, resume, skip, seek, intensity, silence, trainer loss and regain, end", () => {
    const started = must(startAfterPreflightCountdown(readyState(), 1000));
    expect(compactEvents(started.effects)).toBe(
      "J:ride-started J:countdown-finished T:start-resume T:set-target-power{100} J:target-changed{100}",
    );
    const { state, effects } = play(started.state, [
      ["ten seconds on the flat", (s) => pedal(s, 1000, 10), keepalives(100, 2), "riding"],
      [
        "intensity up",
        events(at("adjustIntensity", 11_000, { deltaPercent: 5 })),
        "J:intensity-changed{105} " + ramp(105),
        "riding",
      ],
      ["a pause", events(at("manualPause", 11_000)), "J:paused T:pause", "manual-pause"],
      [
        "the resume countdown",
        events(at("requestResume", 12_000), at("confirmResume", 12_000), at("advanceTo", 15_000)),
        "J:resumed T:start-resume T:set-target-power{105}",
        "riding",
      ],
      [
        "a skip to the ramp",
        events(at("skipInterval", 15_000)),
        "J:jumped{10} T:set-target-power{105}",
        "riding",
      ],
      ["up the ramp", (s) => pedal(s, 15_000, 5), ramp(107, 108, 110, 112, 114), "riding"],
      [
        "a seek to the top",
        events(at("seekTo", 20_000, { tick: 130 })),
        "J:jumped{15} " + ramp(210),
        "riding",
      ],
      [
        "the trainer falls silent",
        events(at("advanceTo", 24_600)),
        "J:reconnect-started T:pause",
        "reconnecting",
      ],
      [
        "the trainer is lost",
        events(at("trainerLost", 25_000, { generation: 1 })),
        "J:control-lost",
        "reconnecting",
      ],
      [
        "a new connection and its grant",
        events(
          at("trainerConnected", 26_000, { generation: 2 }),
          at("trainerControlGranted", 26_500, { generation: 2 }),
        ),
        "J:control-regained",
        "reconnecting",
      ],
      [
        "the resume",
        events(at("requestResume", 27_000), at("confirmResume", 27_000), at("advanceTo", 30_000)),
        "J:resumed T:start-resume T:set-target-power{210}",
        "riding",
      ],
      [
        "the end question, answered by going on",
        events(at("requestEnd", 30_000), at("endChoice", 30_000, { choice: "continue" })),
        "J:paused T:pause",
        "manual-pause",
      ],
      [
        "the resume after it",
        events(at("requestResume", 31_000), at("confirmResume", 31_000), at("advanceTo", 34_000)),
        "J:resumed T:start-resume T:set-target-power{210}",
        "riding",
      ],
      [
        "to the end of the plan",
        (s) => pedal(s, 34_000, 46),
        keepalives(210, 9) + " T:stop J:ended{ended_early}",
        "finalized",
      ],
    ]);
    expect(state).toMatchObject({
      outcome: "ended_early",
      activeWorkoutSeconds: 65,
      skips: [
        { fromTick: 10, toTick: 60 },
        { fromTick: 65, toTick: 130 },
      ],
      connectionGeneration: 2,
      intensityPercent: 105,
    });
    expect(workoutTickOf(state)).toBe(180);
    const samples = journalSamples(effects);
    expect(samples.map((s) => s.activeSecondOrdinal)).toEqual(
      Array.from({ length: 65 }, (_, i) => i),
    );
    expect(samples.map((s) => s.workoutTick).slice(8, 16)).toEqual([8, 9, 60, 61, 62, 63, 64, 130]);
    // The seconds before the silence deadline still count, with no readings.
    expect(samples[18]).toMatchObject({ workoutTick: 133, ergOn: true });
    expect(samples[18]).not.toHaveProperty("powerWatts");
    expect(samples[0]).toMatchObject({
      powerWatts: 150,
      cadenceRpm: 90,
      targetWatts: 100,
      intensityPercent: 100,
    });
    expect(samples.at(-1)).toMatchObject({
      workoutTick: 179,
      targetWatts: 210,
      intensityPercent: 105,
    });
  });

  it("ridden straight through it completes, with metrics over every second", () => {
    const riding = must(startAfterPreflightCountdown(readyState(), 1000)).state;
    const { state, effects } = pedal(riding, 1000, 180, {
      powerWatts: 160,
      cadenceRpm: 85,
      heartRateBpm: 140,
    });
    expect(compactEvents(effects).split(" ").slice(-2)).toEqual(["T:stop", "J:ended{completed}"]);
    expect(state).toMatchObject({
      phase: "finalized",
      outcome: "completed",
      activeWorkoutSeconds: 180,
    });
    const accumulator = createRideMetricsAccumulator();
    for (const effect of effects)
      if (effect.kind === "metricsSample") accumulator.addActiveSecond(effect);
    const metrics = accumulator.snapshot();
    expect(metrics).toMatchObject({
      activeSeconds: 180,
      averagePowerWatts: 160,
      maxPowerWatts: 160,
      averageHeartRateBpm: 140,
    });
    expect(metrics.completionRatio(180)).toBe(1);
  });

  it("ended early by the rider", () => {
    const riding = must(startAfterPreflightCountdown(readyState(), 1000)).state;
    play(riding, [
      ["a minute", (s) => pedal(s, 1000, 60), keepalives(100, 12), "riding"],
      ["the end question", events(at("requestEnd", 61_000)), "J:paused T:pause", "ending"],
      [
        "saved as ended early",
        events(at("endChoice", 61_000, { choice: "save-ended-early" })),
        "T:stop J:ended{ended_early}",
        "finalized",
      ],
    ]);
  });

  it("the assessment variant is scored over its interval, lock and all", () => {
    const riding = must(startAfterPreflightCountdown(readyState({ assessment: true }), 1000)).state;
    const { state, effects } = play(riding, [
      [
        "intensity to 110 before the interval",
        events(
          at("adjustIntensity", 1000, { deltaPercent: 5 }),
          at("adjustIntensity", 1000, { deltaPercent: 5 }),
        ),
        "J:intensity-changed{105} " + ramp(105) + " J:intensity-changed{110} " + ramp(110),
        "riding",
      ],
      ["up to the interval", (s) => pedal(s, 1000, 59), keepalives(110, 11), "riding"],
    ]);
    expect(state.lockedIntensityPercent).toBeNull();
    const scored = pedal(state, 60_000, 121);
    const lockEvents = compactEvents(scored.effects)
      .split(" ")
      .filter((e) => e.startsWith("J:intensity") || e.startsWith("J:ended"));
    expect(lockEvents).toEqual([
      "J:intensity-lock-engaged{110}",
      "J:intensity-lock-released{110}",
      "J:ended{completed}",
    ]);
    const samples = [...journalSamples(effects), ...journalSamples(scored.effects)];
    expect(samples.filter((s) => s.intensityPercent === 100).map((s) => s.workoutTick)).toEqual(
      Array.from({ length: 60 }, (_, i) => 60 + i),
    );
    expect(scored.state).toMatchObject({
      phase: "finalized",
      assessmentEligible: true,
      intensityPercent: 110,
    });
  });
});
