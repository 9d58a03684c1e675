import { describe, expect, it } from "vitest";
import { applyEngineEvent } from "./apply-engine-event";
import {
  ENGINE_EVENT_KINDS,
  ENGINE_PHASES,
  type EngineEventKind,
  type EnginePhase,
} from "./constants";
import type { EngineEvent, EngineState } from "./engine-types";
import { apply, compact, freshState, ridingState, stateInPhase } from "./fixtures";
import { NO_EFFECTS } from "./transitions";

const LIVE_PHASES: readonly EnginePhase[] = [
  "preflight",
  "countdown",
  "riding",
  "erg-off",
  "manual-pause",
  "reconnecting",
  "ending",
];

/** Where each kind passes its phase guard, and the refusal elsewhere. */
const PHASE_GUARDS: Record<EngineEventKind, [readonly EnginePhase[], string]> = {
  start: [["preflight"], "'start' is only legal in 'preflight'"],
  manualPause: [["riding", "erg-off"], "'manualPause' is only legal in 'riding' or 'erg-off'"],
  requestResume: [
    ["manual-pause", "reconnecting"],
    "'requestResume' is only legal in 'manual-pause' or 'reconnecting'",
  ],
  confirmResume: [
    ["manual-pause", "reconnecting"],
    "'confirmResume' is only legal in 'manual-pause' or 'reconnecting'",
  ],
  requestErgOff: [["riding"], "'requestErgOff' is only legal in 'riding'"],
  adjustIntensity: [["riding"], "'adjustIntensity' is only legal in 'riding'"],
  requestErgOn: [["erg-off"], "'requestErgOn' is only legal in 'erg-off'"],
  confirmErgOn: [["erg-off"], "'confirmErgOn' is only legal in 'erg-off'"],
  skipInterval: [["riding", "erg-off"], "'skipInterval' is only legal in 'riding' or 'erg-off'"],
  rewindInterval: [
    ["riding", "erg-off"],
    "'rewindInterval' is only legal in 'riding' or 'erg-off'",
  ],
  seekTo: [["riding", "erg-off"], "'seekTo' is only legal in 'riding' or 'erg-off'"],
  requestEnd: [
    ["riding", "erg-off", "manual-pause", "reconnecting"],
    "'requestEnd' is legal in 'riding', 'erg-off', 'manual-pause', or 'reconnecting'",
  ],
  endChoice: [["ending"], "'endChoice' is only legal in 'ending'"],
  discard: [
    ["countdown", "manual-pause", "reconnecting"],
    "'discard' is legal in 'countdown', 'manual-pause', or 'reconnecting'",
  ],
  trainerSample: [
    ["riding", "erg-off"],
    "'trainerSample' is only counted in 'riding' or 'erg-off'",
  ],
  hrSample: [["riding", "erg-off"], "'hrSample' is only counted in 'riding' or 'erg-off'"],
  trainerConnected: [LIVE_PHASES, ""],
  trainerControlGranted: [LIVE_PHASES, ""],
  trainerControlLost: [LIVE_PHASES, ""],
  trainerLost: [LIVE_PHASES, ""],
  hrConnected: [LIVE_PHASES, ""],
  hrLost: [LIVE_PHASES, ""],
  advanceTo: [
    ["countdown", "riding", "erg-off", "manual-pause", "reconnecting"],
    "'advanceTo' is not legal before start or while ending",
  ],
};

function eventOf(kind: EngineEventKind, monotonicMs: number): EngineEvent {
  const extra: Partial<Record<EngineEventKind, object>> = {
    adjustIntensity: { deltaPercent: -5 },
    seekTo: { tick: 150 },
    endChoice: { choice: "continue" },
    trainerSample: { receiptMonotonicMs: monotonicMs, connectionGeneration: 1, powerWatts: 150 },
    hrSample: { receiptMonotonicMs: monotonicMs, heartRateBpm: 130 },
    trainerConnected: { generation: 1 },
    trainerControlGranted: { generation: 1 },
    trainerControlLost: { generation: 1 },
    trainerLost: { generation: 1 },
  };
  return { kind, monotonicMs, ...extra[kind] } as EngineEvent;
}

describe("the phase guards", () => {
  const cells = ENGINE_PHASES.flatMap((phase) =>
    ENGINE_EVENT_KINDS.map((kind) => [phase, kind] as const),
  );
  it.each(cells)("in %s, %s", (phase, kind) => {
    const state = stateInPhase(phase);
    const result = applyEngineEvent(state, eventOf(kind, state.lastMonotonicMs + 10));
    const [legal, message] = PHASE_GUARDS[kind];
    if (phase === "finalized" || phase === "discarded") {
      expect(result.rejection).toEqual({
        code: "illegal-phase",
        message: "no events are legal in terminal phase '" + phase + "'",
      });
    } else if (legal.includes(phase)) {
      expect(result.rejection?.code).not.toBe("illegal-phase");
    } else {
      expect(result.rejection).toEqual({ code: "illegal-phase", message });
    }
  });
});

describe("the order of the checks", () => {
  const unknown = (monotonicMs: number) => ({ kind: "fly", monotonicMs }) as unknown as EngineEvent;
  const cases: [string, EngineState, EngineEvent, string, string][] = [
    [
      "a terminal phase before a backwards time",
      stateInPhase("finalized"),
      { kind: "advanceTo", monotonicMs: -1 },
      "illegal-phase",
      "no events are legal in terminal phase 'finalized'",
    ],
    [
      "a backwards time before an unknown kind",
      ridingState(),
      unknown(999),
      "out-of-range",
      "monotonicMs must not move backwards",
    ],
    [
      "a non-finite time",
      ridingState(),
      { kind: "advanceTo", monotonicMs: NaN },
      "out-of-range",
      "monotonicMs must not move backwards",
    ],
    ["an unknown kind", ridingState(), unknown(2000), "out-of-range", "unknown event kind"],
    [
      "no trainer before the phase guard",
      stateInPhase("manual-pause", { trainerless: true }),
      { kind: "requestErgOff", monotonicMs: 6000 },
      "not-confirmable",
      "a trainerless ride has no trainer",
    ],
    [
      "no trainer for a trainer sample while riding",
      ridingState({ trainerless: true }),
      eventOf("trainerSample", 1500),
      "not-confirmable",
      "a trainerless ride has no trainer",
    ],
  ];
  it.each(cases)("%s", (_name, state, event, code, message) => {
    const result = applyEngineEvent(state, event);
    expect(result).toEqual({ state, effects: [], rejection: { code, message } });
  });

  it("a null event is refused, not thrown on", () => {
    const state = ridingState();
    const result = applyEngineEvent(state, null as unknown as EngineEvent);
    expect(result.rejection?.code).toBe("out-of-range");
  });
});

describe("rejections and acceptances", () => {
  it("a rejection hands back the same state object and the frozen empty effect list", () => {
    const state = ridingState();
    const result = applyEngineEvent(state, { kind: "start", monotonicMs: 2000 });
    expect(result.state).toBe(state);
    expect(result.effects).toBe(NO_EFFECTS);
    expect(Object.isFrozen(result.effects)).toBe(true);
  });

  it("an accepted transition has no rejection key and a frozen state", () => {
    const result = apply(ridingState(), { kind: "manualPause", monotonicMs: 2000 });
    expect(Object.keys(result)).toEqual(["state", "effects"]);
    expect(Object.isFrozen(result.state)).toBe(true);
  });

  it("an equal time is accepted; a rejected event leaves the time stamp", () => {
    const state = ridingState();
    expect(apply(state, { kind: "advanceTo", monotonicMs: 1000 }).state.lastMonotonicMs).toBe(1000);
    const refused = applyEngineEvent(state, { kind: "discard", monotonicMs: 4000 });
    expect(refused.state.lastMonotonicMs).toBe(1000);
  });

  it("samples do not move the time stamp; other events do", () => {
    const riding = ridingState();
    const sampled = apply(riding, eventOf("trainerSample", 1500));
    expect(sampled.state.lastMonotonicMs).toBe(1000);
    const hr = apply(riding, eventOf("hrSample", 1500));
    expect(hr.state.lastMonotonicMs).toBe(1000);
    expect(apply(riding, eventOf("hrConnected", 1500)).state.lastMonotonicMs).toBe(1500);
  });

  it("events carry fields the engine does not know without harm", () => {
    const pause = apply(ridingState(), { kind: "manualPause", monotonicMs: 1500 }).state;
    const requested = apply(pause, { kind: "requestResume", monotonicMs: 1600 }).state;
    const confirm = { kind: "confirmResume", monotonicMs: 1700, expectedTargetWatts: 100 };
    const confirmed = apply(requested, confirm as EngineEvent);
    expect(confirmed.state.countdownEndsAtMs).toBe(4700);
  });
});

describe("rider intents", () => {
  const at = (kind: EngineEventKind, ms: number, extra: object = {}) =>
    ({ kind, monotonicMs: ms, ...extra }) as EngineEvent;
  type Row = [string, () => EngineState, EngineEvent, string | [string, string]];
  const rows: Row[] = [
    [
      "start with a trainer but without control",
      () => apply(freshState(), at("trainerConnected", 0, { generation: 1 })).state,
      at("start", 10),
      ["not-confirmable", "start requires a connected trainer with control granted"],
    ],
    ["start", () => stateInPhase("preflight"), at("start", 10), "J:ride-started T:request-control"],
    [
      "start without a trainer",
      () => freshState({ trainerless: true }),
      at("start", 10),
      "J:ride-started",
    ],
    ["manualPause", () => ridingState(), at("manualPause", 1500), "J:paused T:pause"],
    [
      "manualPause without a trainer",
      () => ridingState({ trainerless: true }),
      at("manualPause", 1500),
      "J:paused",
    ],
    [
      "a second requestResume",
      () => apply(stateInPhase("manual-pause"), at("requestResume", 6000)).state,
      at("requestResume", 6000),
      ["duplicate", "a resume is already in progress"],
    ],
    [
      "requestResume during the resume countdown",
      () =>
        apply(
          apply(stateInPhase("manual-pause"), at("requestResume", 6000)).state,
          at("confirmResume", 6000),
        ).state,
      at("requestResume", 6000),
      ["duplicate", "a resume is already in progress"],
    ],
    [
      "requestResume without control",
      () => stateInPhase("reconnecting"),
      at("requestResume", 6000),
      ["not-confirmable", "resume requires a connected trainer with control granted"],
    ],
    [
      "confirmResume without a request",
      () => stateInPhase("manual-pause"),
      at("confirmResume", 6000),
      ["not-confirmable", "no resume request is pending"],
    ],
    ["requestErgOff", () => ridingState(), at("requestErgOff", 1500), "J:erg-off T:stop"],
    [
      "a second requestErgOn",
      () => apply(stateInPhase("erg-off"), at("requestErgOn", 6000)).state,
      at("requestErgOn", 6000),
      ["duplicate", "an ERG re-entry is already in progress"],
    ],
    [
      "confirmErgOn without a request",
      () => stateInPhase("erg-off"),
      at("confirmErgOn", 6000),
      ["not-confirmable", "no ERG re-entry request is pending"],
    ],
    [
      "+5 at 150",
      () =>
        [5, 5, 5, 5, 5, 5, 5, 5, 5, 5].reduce(
          (s) => apply(s, at("adjustIntensity", 1000, { deltaPercent: 5 })).state,
          ridingState(),
        ),
      at("adjustIntensity", 1000, { deltaPercent: 5 }),
      ["out-of-range", "intensity is already at its bound"],
    ],
    [
      "-10 at 55 lands on 50",
      () =>
        [0, 0, 0, 0, 0, 0, 0, 0, 0].reduce(
          (s) => apply(s, at("adjustIntensity", 1000, { deltaPercent: -5 })).state,
          ridingState(),
        ),
      at("adjustIntensity", 1000, { deltaPercent: -10 }),
      "J:intensity-changed{50} T:set-target-power{50} J:target-changed{50}",
    ],
    [
      "+10",
      () => ridingState(),
      at("adjustIntensity", 1000, { deltaPercent: 10 }),
      ["out-of-range", "expected a 5% step or a 10% reduction"],
    ],
    [
      "+5 riding with control retargets",
      () => ridingState(),
      at("adjustIntensity", 1000, { deltaPercent: 5 }),
      "J:intensity-changed{105} T:set-target-power{105} J:target-changed{105}",
    ],
    [
      "a jump on an assessment ride",
      () => ridingState({ assessment: true }),
      at("skipInterval", 1000),
      ["out-of-range", "an FTP assessment cannot jump between intervals"],
    ],
    [
      "a jump while an ERG re-entry is pending",
      () => apply(stateInPhase("erg-off"), at("requestErgOn", 6000)).state,
      at("seekTo", 6000, { tick: 100 }),
      ["not-confirmable", "an ERG re-entry is in progress; jump after it lands"],
    ],
    ["requestEnd from riding", () => ridingState(), at("requestEnd", 1500), "J:paused T:pause"],
    ["requestEnd from a pause", () => stateInPhase("manual-pause"), at("requestEnd", 6000), ""],
    [
      "an unknown end choice",
      () => stateInPhase("ending"),
      at("endChoice", 6000, { choice: "later" }),
      ["out-of-range", "unknown end choice"],
    ],
    [
      "saving with zero active seconds",
      () => stateInPhase("ending"),
      at("endChoice", 6000, { choice: "save-ended-early" }),
      ["out-of-range", "saving with zero active seconds is a discard, not a Ride"],
    ],
    [
      "discarding with zero active seconds",
      () => stateInPhase("ending"),
      at("endChoice", 6000, { choice: "discard" }),
      "T:stop J:discarded",
    ],
    [
      "continue with control",
      () => stateInPhase("ending"),
      at("endChoice", 6000, { choice: "continue" }),
      "",
    ],
    [
      "continue without control",
      () => apply(stateInPhase("ending"), at("trainerControlLost", 6000, { generation: 1 })).state,
      at("endChoice", 6000, { choice: "continue" }),
      "J:reconnect-started",
    ],
    [
      "discard from a countdown",
      () => stateInPhase("countdown"),
      at("discard", 6000),
      "T:stop J:discarded",
    ],
  ];
  it.each(rows)("%s", (_name, build, event, expected) => {
    const state = build();
    const result = applyEngineEvent(state, event);
    if (typeof expected === "string") {
      expect(result.rejection).toBeUndefined();
      expect(compact(result.effects)).toBe(expected);
    } else {
      expect(result.state).toBe(state);
      expect(result.rejection).toEqual({ code: expected[0], message: expected[1] });
    }
  });

  it("losing control between request and confirmation withdraws the request", () => {
    const reconnecting = apply(
      stateInPhase("reconnecting"),
      at("trainerControlGranted", 6000, { generation: 1 }),
    );
    const requested = apply(reconnecting.state, at("requestResume", 6000)).state;
    const lost = apply(requested, at("trainerControlLost", 6100, { generation: 1 }));
    expect(compact(lost.effects)).toBe("J:control-lost");
    expect(applyEngineEvent(lost.state, at("confirmResume", 6200)).rejection).toEqual({
      code: "not-confirmable",
      message: "no resume request is pending",
    });
  });

  it("the phases the end choices and discards lead to", () => {
    const ending = stateInPhase("ending");
    expect(apply(ending, at("endChoice", 6000, { choice: "continue" })).state.phase).toBe(
      "manual-pause",
    );
    expect(apply(ending, at("endChoice", 6000, { choice: "discard" })).state.phase).toBe(
      "discarded",
    );
    const saved = stateInPhase("finalized");
    expect([saved.phase, saved.outcome]).toEqual(["finalized", "ended_early"]);
  });
});

describe("leaving active riding", () => {
  const reentryCounting = (): EngineState => {
    const ergOff = stateInPhase("erg-off");
    const sampled = apply(ergOff, {
      kind: "trainerSample",
      monotonicMs: 5000,
      receiptMonotonicMs: 5000,
      connectionGeneration: 1,
      powerWatts: 150,
    }).state;
    const advanced = apply(sampled, { kind: "advanceTo", monotonicMs: 5300 }).state;
    const requested = apply(advanced, { kind: "requestErgOn", monotonicMs: 5300 }).state;
    return apply(requested, { kind: "confirmErgOn", monotonicMs: 5300 }).state;
  };
  const exits: [string, EngineEvent, EnginePhase][] = [
    ["a pause", { kind: "manualPause", monotonicMs: 5400 }, "manual-pause"],
    ["the end question", { kind: "requestEnd", monotonicMs: 5400 }, "ending"],
    [
      "control loss",
      { kind: "trainerControlLost", monotonicMs: 5400, generation: 1 },
      "reconnecting",
    ],
    ["trainer loss", { kind: "trainerLost", monotonicMs: 5400, generation: 1 }, "reconnecting"],
    [
      "a new connection",
      { kind: "trainerConnected", monotonicMs: 5400, generation: 2 },
      "reconnecting",
    ],
    ["silence", { kind: "advanceTo", monotonicMs: 10_000 }, "reconnecting"],
  ];
  it.each(exits)(
    "by %s clears the clock, readings and re-entry but keeps the fraction",
    (_name, event, phase) => {
      const state = reentryCounting();
      expect(state).toMatchObject({ countdownEndsAtMs: 8300, activeMsIntoSecond: 300 });
      expect(state.pendingTrainerSamples).toHaveLength(1);
      const left = apply(state, event).state;
      expect(left).toMatchObject({
        phase,
        activeTimeAnchorMs: null,
        pendingTrainerSamples: [],
        pendingHrSamples: [],
        pendingConfirmation: null,
        countdownEndsAtMs: null,
      });
      if (event.kind !== "advanceTo") expect(left.activeMsIntoSecond).toBe(300);
    },
  );
});
