import { describe, expect, it } from "vitest";
import { applyEngineEvent } from "./apply-engine-event";
import type { EnginePhase } from "./constants";
import type { EngineEvent, EngineState } from "./engine-types";
import { apply, compact, freshState, stateInPhase } from "./fixtures";

type Kind = "trainerConnected" | "trainerControlGranted" | "trainerControlLost" | "trainerLost";
const event = (kind: Kind, generation: unknown, monotonicMs = 6000) =>
  ({ kind, monotonicMs, generation }) as EngineEvent;

const resumeCountingDown = (): EngineState => {
  const requested = apply(stateInPhase("manual-pause"), {
    kind: "requestResume",
    monotonicMs: 6000,
  });
  return apply(requested.state, { kind: "confirmResume", monotonicMs: 6000 }).state;
};
const resumeRequested = (): EngineState =>
  apply(stateInPhase("manual-pause"), { kind: "requestResume", monotonicMs: 6000 }).state;
const disconnected = (phase: EnginePhase) =>
  apply(stateInPhase(phase), event("trainerLost", 1)).state;

describe("trainer connection generations", () => {
  // [name, state, event, refusal or [phase after, effects, generation, connected, granted]]
  type Accepted = [EnginePhase, string, number, boolean, boolean];
  const rows: [string, () => EngineState, EngineEvent, [string, string] | Accepted][] = [
    [
      "a generation that is not a non-negative integer",
      () => stateInPhase("riding"),
      event("trainerConnected", 1.5),
      ["out-of-range", "generation must be a non-negative integer"],
    ],
    [
      "a negative generation for a grant",
      () => stateInPhase("riding"),
      event("trainerControlGranted", -1),
      ["out-of-range", "generation must be a non-negative integer"],
    ],
    [
      "an older connection",
      () => stateInPhase("riding"),
      event("trainerConnected", 0),
      ["stale-generation", "connection generation is stale"],
    ],
    [
      "the same connection again",
      () => stateInPhase("riding"),
      event("trainerConnected", 1),
      ["duplicate", "trainer is already connected"],
    ],
    [
      "the same connection back after a loss",
      () => disconnected("manual-pause"),
      event("trainerConnected", 1),
      ["manual-pause", "", 1, true, false],
    ],
    [
      "a newer connection while riding",
      () => stateInPhase("riding"),
      event("trainerConnected", 2),
      ["reconnecting", "J:control-lost J:reconnect-started", 2, true, false],
    ],
    [
      "a newer connection in the start countdown",
      () => stateInPhase("countdown"),
      event("trainerConnected", 2),
      ["reconnecting", "J:control-lost J:reconnect-started", 2, true, false],
    ],
    [
      "a newer connection during a resume countdown in a pause",
      resumeCountingDown,
      event("trainerConnected", 2),
      ["reconnecting", "J:control-lost J:reconnect-started", 2, true, false],
    ],
    [
      "a newer connection in a pause without a countdown",
      () => stateInPhase("manual-pause"),
      event("trainerConnected", 2),
      ["manual-pause", "", 2, true, false],
    ],
    [
      "a newer connection in preflight",
      () => stateInPhase("preflight"),
      event("trainerConnected", 5),
      ["preflight", "", 5, true, false],
    ],
    [
      "a grant for another generation",
      () => apply(stateInPhase("riding"), event("trainerConnected", 2)).state,
      event("trainerControlGranted", 1),
      ["stale-generation", "control grant does not match the live connection"],
    ],
    [
      "a grant while disconnected",
      () => disconnected("manual-pause"),
      event("trainerControlGranted", 1),
      ["stale-generation", "control grant does not match the live connection"],
    ],
    [
      "a second grant",
      () => stateInPhase("riding"),
      event("trainerControlGranted", 1),
      ["duplicate", "control is already granted"],
    ],
    [
      "a grant while reconnecting keeps the phase",
      () => stateInPhase("reconnecting"),
      event("trainerControlGranted", 1),
      ["reconnecting", "J:control-regained", 1, true, true],
    ],
    [
      "a grant in a pause",
      () => apply(stateInPhase("manual-pause"), event("trainerConnected", 2)).state,
      event("trainerControlGranted", 2),
      ["manual-pause", "", 2, true, true],
    ],
    [
      "control lost for another generation",
      () => stateInPhase("riding"),
      event("trainerControlLost", 2),
      ["stale-generation", "control loss does not match the live connection"],
    ],
    [
      "control lost without control",
      () => stateInPhase("reconnecting"),
      event("trainerControlLost", 1),
      ["duplicate", "control is not currently granted"],
    ],
    [
      "control lost in ERG Off",
      () => stateInPhase("erg-off"),
      event("trainerControlLost", 1),
      ["reconnecting", "J:control-lost J:reconnect-started", 1, true, false],
    ],
    [
      "control lost in a pause",
      () => stateInPhase("manual-pause"),
      event("trainerControlLost", 1),
      ["manual-pause", "J:control-lost", 1, true, false],
    ],
    [
      "the trainer lost for another generation",
      () => stateInPhase("riding"),
      event("trainerLost", 0),
      ["stale-generation", "generation does not match the live connection"],
    ],
    [
      "the trainer lost twice",
      () => disconnected("preflight"),
      event("trainerLost", 1),
      ["duplicate", "trainer is already disconnected"],
    ],
    [
      "the trainer lost while riding",
      () => stateInPhase("riding"),
      event("trainerLost", 1),
      ["reconnecting", "J:control-lost J:reconnect-started", 1, false, false],
    ],
    [
      "the trainer lost in preflight without control ever granted",
      () => apply(freshState(), event("trainerConnected", 1, 0)).state,
      event("trainerLost", 1),
      ["preflight", "J:control-lost", 1, false, false],
    ],
    [
      "the trainer lost in the end question",
      () => stateInPhase("ending"),
      event("trainerLost", 1),
      ["ending", "J:control-lost", 1, false, false],
    ],
  ];
  it.each(rows)("%s", (_name, build, input, expected) => {
    const state = build();
    const result = applyEngineEvent(state, input);
    if (expected.length === 2) {
      expect(result.state).toBe(state);
      expect(result.rejection).toEqual({ code: expected[0], message: expected[1] });
      return;
    }
    const [phase, effects, generation, connected, granted] = expected;
    expect(result.rejection).toBeUndefined();
    expect(compact(result.effects)).toBe(effects);
    expect(result.state).toMatchObject({
      phase,
      connectionGeneration: generation,
      trainerConnected: connected,
      controlGranted: granted,
    });
  });

  it("a newer connection while not live withdraws a pending resume", () => {
    const result = apply(resumeRequested(), event("trainerConnected", 2));
    expect(result.state.pendingConfirmation).toBeNull();
    expect(result.state.countdownEndsAtMs).toBeNull();
  });

  it("leaving a live ride for reconnecting clears the clock anchor and the buffered samples", () => {
    const riding = apply(stateInPhase("riding"), {
      kind: "trainerSample",
      monotonicMs: 1500,
      receiptMonotonicMs: 1500,
      connectionGeneration: 1,
      powerWatts: 150,
    }).state;
    expect(riding.pendingTrainerSamples).toHaveLength(1);
    const lost = apply(riding, event("trainerLost", 1, 1600)).state;
    expect(lost).toMatchObject({
      activeTimeAnchorMs: null,
      pendingTrainerSamples: [],
      lastTrainerEvidenceMs: null,
      activeMsIntoSecond: 0,
    });
  });

  it("the heart-rate strap connects once and disconnects once", () => {
    const state = stateInPhase("ending");
    const on = apply(state, { kind: "hrConnected", monotonicMs: 6000 }).state;
    expect(applyEngineEvent(on, { kind: "hrConnected", monotonicMs: 6000 }).rejection).toEqual({
      code: "duplicate",
      message: "heart rate monitor is already connected",
    });
    const off = apply(on, { kind: "hrLost", monotonicMs: 6000 }).state;
    expect(applyEngineEvent(off, { kind: "hrLost", monotonicMs: 6000 }).rejection).toEqual({
      code: "duplicate",
      message: "heart rate monitor is already disconnected",
    });
  });
});
