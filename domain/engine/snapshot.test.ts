import { describe, expect, it } from "vitest";
import { contentOf } from "../content/fixtures";
import { ENGINE_PHASES, type EnginePhase } from "./constants";
import type { EngineEvent, EngineState } from "./engine-types";
import {
  advance,
  apply,
  compact,
  freshState,
  pedal,
  ride,
  ridingState,
  stateInPhase,
} from "./fixtures";
import { restoreEngineSnapshot } from "./restore-snapshot";
import { serializeEngineSnapshot } from "./snapshot";
import { recoverEndedEngineFromSnapshot, recoverEngineFromSnapshot } from "./snapshot-recovery";

const stored = (state: EngineState): Record<string, unknown> =>
  JSON.parse(JSON.stringify(serializeEngineSnapshot(state))) as Record<string, unknown>;
const patched = (phase: EnginePhase, changes: Record<string, unknown>) => ({
  ...stored(stateInPhase(phase)),
  ...changes,
});
const issuePaths = (value: unknown) => {
  const result = restoreEngineSnapshot(value);
  return result.ok ? [] : result.issues.map((i) => i.path);
};
const at = (kind: EngineEvent["kind"], monotonicMs: number, extra: object = {}) =>
  ({ kind, monotonicMs, ...extra }) as EngineEvent;

describe("serializeEngineSnapshot", () => {
  it("writes the version first and leaves out a false trainerless and empty skips", () => {
    const snapshot = serializeEngineSnapshot(freshState());
    expect(Object.keys(snapshot)).toEqual([
      "snapshotSchemaVersion",
      "phase",
      "outcome",
      "content",
      "ftpWatts",
      "assessment",
      "startedAtWallMs",
      "activeWorkoutSeconds",
      "lastMonotonicMs",
      "activeTimeAnchorMs",
      "activeMsIntoSecond",
      "intensityPercent",
      "pendingConfirmation",
      "countdownEndsAtMs",
      "connectionGeneration",
      "trainerConnected",
      "controlGranted",
      "hrConnected",
      "lastTrainerEvidenceMs",
      "pendingTrainerSamples",
      "pendingHrSamples",
      "lastTargetWatts",
      "assessmentEligible",
      "lockedIntensityPercent",
    ]);
    expect(snapshot.snapshotSchemaVersion).toBe(1);
  });

  it("writes trainerless and skips in their places when they hold something", () => {
    const state = ride(ridingState({ trainerless: true }), [
      at("seekTo", 1000, { tick: 30 }),
    ]).state;
    const keys = Object.keys(serializeEngineSnapshot(state));
    expect(keys.slice(5, 10)).toEqual([
      "assessment",
      "trainerless",
      "startedAtWallMs",
      "activeWorkoutSeconds",
      "skips",
    ]);
    expect(serializeEngineSnapshot(state).skips).toEqual([{ fromTick: 0, toTick: 30 }]);
  });

  it("writes a reading's optional fields only when present", () => {
    const state = ride(ridingState(), [
      {
        kind: "trainerSample",
        monotonicMs: 1500,
        receiptMonotonicMs: 1500,
        connectionGeneration: 1,
        cadenceRpm: 80,
      },
    ]).state;
    expect(JSON.stringify(serializeEngineSnapshot(state).pendingTrainerSamples)).toBe(
      '[{"receiptMonotonicMs":1500,"cadenceRpm":80}]',
    );
  });
});

describe("restoreEngineSnapshot gives back the state it was written from", () => {
  const states: [string, () => EngineState][] = [
    ...ENGINE_PHASES.map(
      (phase) => [phase, () => stateInPhase(phase)] as [string, () => EngineState],
    ),
    ["a ride without a trainer", () => ridingState({ trainerless: true })],
    [
      "an assessment inside its interval",
      () => pedal(ridingState({ assessment: true }), 1000, 70).state,
    ],
    [
      "a ride with skips",
      () => ride(ridingState(), [at("seekTo", 1000, { tick: 40 }), at("skipInterval", 1000)]).state,
    ],
    [
      "a ride with buffered readings",
      () =>
        ride(ridingState(), [
          {
            kind: "trainerSample",
            monotonicMs: 1500,
            receiptMonotonicMs: 1500,
            connectionGeneration: 1,
            powerWatts: 120,
          },
          { kind: "hrSample", monotonicMs: 1500, receiptMonotonicMs: 1600, heartRateBpm: 120 },
        ]).state,
    ],
  ];
  it.each(states)("%s", (_name, build) => {
    const state = build();
    const restored = restoreEngineSnapshot(stored(state));
    expect(restored).toEqual({ ok: true, value: state });
    expect(restored.ok && Object.isFrozen(restored.value)).toBe(true);
  });
});

describe("restoreEngineSnapshot refuses", () => {
  it("a snapshot of another version with that one issue alone", () => {
    const value = { ...stored(freshState()), snapshotSchemaVersion: 2, phase: "flying", foo: 1 };
    expect(restoreEngineSnapshot(value)).toEqual({
      ok: false,
      issues: [
        {
          path: "$.snapshotSchemaVersion",
          code: "unknown-version",
          message: "expected snapshot schema version 1",
        },
      ],
    });
  });

  it("a snapshot without a version as one of another version", () => {
    const { snapshotSchemaVersion: _, ...rest } = stored(freshState());
    expect(issuePaths(rest)).toEqual(["$.snapshotSchemaVersion"]);
  });

  const fieldRows: [string, unknown, string, string][] = [
    ["an extra key", { ...stored(freshState()), foo: 1 }, "$.foo", "unexpected-key"],
    [
      "a missing phase",
      (({ phase: _, ...rest }) => rest)(stored(freshState())),
      "$.phase",
      "missing",
    ],
    ["an unknown phase", patched("preflight", { phase: "flying" }), "$.phase", "unknown-status"],
    ["an unknown outcome", patched("finalized", { outcome: "won" }), "$.outcome", "unknown-status"],
    [
      "an unknown confirmation",
      patched("manual-pause", { pendingConfirmation: "now" }),
      "$.pendingConfirmation",
      "unknown-status",
    ],
    ["a zero FTP", patched("preflight", { ftpWatts: 0 }), "$.ftpWatts", "range"],
    ["a text for a boolean", patched("preflight", { hrConnected: "no" }), "$.hrConnected", "type"],
    [
      "a whole second in the fraction",
      patched("manual-pause", { activeMsIntoSecond: 1000 }),
      "$.activeMsIntoSecond",
      "range",
    ],
    [
      "an intensity off the steps",
      patched("riding", { intensityPercent: 52 }),
      "$.intensityPercent",
      "range",
    ],
    [
      "a locked intensity off the steps",
      patched("riding", { lockedIntensityPercent: 160 }),
      "$.lockedIntensityPercent",
      "range",
    ],
    [
      "a negative generation",
      patched("riding", { connectionGeneration: -1 }),
      "$.connectionGeneration",
      "format",
    ],
    [
      "a fractional generation",
      patched("riding", { connectionGeneration: 1.5 }),
      "$.connectionGeneration",
      "format",
    ],
    [
      "a negative reading",
      patched("riding", {
        pendingTrainerSamples: [
          { receiptMonotonicMs: 1 },
          { receiptMonotonicMs: 2 },
          { receiptMonotonicMs: 3, powerWatts: -1 },
        ],
      }),
      "$.pendingTrainerSamples[2].powerWatts",
      "range",
    ],
    [
      "a heart rate of 0",
      patched("riding", { pendingHrSamples: [{ receiptMonotonicMs: 1, heartRateBpm: 0 }] }),
      "$.pendingHrSamples[0].heartRateBpm",
      "range",
    ],
    [
      "a skip with a fraction",
      patched("riding", { skips: [{ fromTick: 0, toTick: 1.5 }] }),
      "$.skips[0].toTick",
      "type",
    ],
    [
      "broken content",
      patched("riding", { content: { segments: [] } }),
      "$.content.workoutVersionId",
      "missing",
    ],
    ["an array", [], "$", "type"],
  ];
  it.each(fieldRows)("%s", (_name, value, path, code) => {
    const result = restoreEngineSnapshot(value);
    expect(result.ok).toBe(false);
    expect(result.ok ? [] : result.issues.map((i) => [i.path, i.code])).toContainEqual([
      path,
      code,
    ]);
  });

  it("the messages the stored form fixes", () => {
    const issuesOf = (value: unknown) =>
      (restoreEngineSnapshot(value) as { issues: unknown }).issues;
    expect(
      issuesOf(
        patched("riding", {
          activeMsIntoSecond: -1,
          intensityPercent: 155,
          connectionGeneration: "1",
          ftpWatts: -5,
        }),
      ),
    ).toEqual([
      { path: "$.ftpWatts", code: "range", message: "expected a positive number" },
      {
        path: "$.activeMsIntoSecond",
        code: "range",
        message: "expected a sub-second millisecond value",
      },
      {
        path: "$.intensityPercent",
        code: "range",
        message: "expected intensity between 50 and 150 in 5% steps",
      },
      { path: "$.connectionGeneration", code: "type", message: "expected a number" },
    ]);
    expect(issuesOf({ ...stored(freshState()), foo: 1 })).toEqual([
      { path: "$.foo", code: "unexpected-key", message: "unexpected key" },
    ]);
  });

  it("checks the invariants only once every field parsed", () => {
    const value = patched("riding", { activeTimeAnchorMs: null, ftpWatts: 0 });
    expect(issuePaths(value)).toEqual(["$.ftpWatts"]);
  });

  const ended = (changes: Record<string, unknown>) => patched("finalized", changes);
  const invariantRows: [number, unknown, string, string][] = [
    [1, ended({ outcome: null }), "$.outcome", "expected an outcome exactly when finalized"],
    [
      2,
      patched("riding", { activeTimeAnchorMs: null }),
      "$.activeTimeAnchorMs",
      "expected an active-time anchor exactly in riding or erg-off",
    ],
    [
      2,
      patched("manual-pause", { activeTimeAnchorMs: 100 }),
      "$.activeTimeAnchorMs",
      "expected an active-time anchor exactly in riding or erg-off",
    ],
    [
      3,
      patched("countdown", { countdownEndsAtMs: null }),
      "$.countdownEndsAtMs",
      "expected a countdown deadline in the countdown phase",
    ],
    [
      4,
      patched("riding", { countdownEndsAtMs: 9000 }),
      "$.countdownEndsAtMs",
      "unexpected countdown deadline for this phase",
    ],
    [
      5,
      patched("manual-pause", { trainerConnected: false }),
      "$.controlGranted",
      "control cannot be granted without a connected trainer",
    ],
    [
      6,
      patched("riding", { controlGranted: false }),
      "$.controlGranted",
      "riding and erg-off imply granted trainer control",
    ],
    [
      7,
      ended({ outcome: "completed" }),
      "$.outcome",
      "a completed outcome requires the full planned duration",
    ],
    [
      8,
      ended({ activeWorkoutSeconds: 0 }),
      "$.outcome",
      "a zero-execution save is a discard, not a Ride",
    ],
    [
      9,
      ended({ activeWorkoutSeconds: 180 }),
      "$.outcome",
      "an ended-early outcome requires less than the planned duration",
    ],
    [
      10,
      patched("manual-pause", { pendingConfirmation: "resume", countdownEndsAtMs: 9000 }),
      "$.pendingConfirmation",
      "a pending resume confirmation cannot coexist with a countdown deadline",
    ],
    [
      11,
      patched("erg-off", { pendingConfirmation: "erg-on", countdownEndsAtMs: 9000 }),
      "$.pendingConfirmation",
      "a pending ERG re-entry confirmation cannot coexist with a countdown deadline",
    ],
    [
      12,
      patched("erg-off", { pendingConfirmation: "resume" }),
      "$.pendingConfirmation",
      "a 'resume' confirmation only exists in manual-pause or reconnecting",
    ],
    [
      13,
      patched("manual-pause", { pendingConfirmation: "erg-on" }),
      "$.pendingConfirmation",
      "an 'erg-on' confirmation only exists in erg-off",
    ],
    [
      14,
      patched("manual-pause", { assessment: true }),
      "$.assessment",
      "expected assessment to match the content ftpAssessmentProtocol presence",
    ],
    [
      15,
      patched("reconnecting", { trainerless: true }),
      "$.trainerless",
      "expected a trainerless ride without a link, ERG Off or an assessment",
    ],
    [
      16,
      patched("manual-pause", { assessmentEligible: true }),
      "$.assessmentEligible",
      "expected eligibility only on assessment rides",
    ],
    [
      17,
      patched("manual-pause", { skips: [{ fromTick: 5, toTick: 3 }] }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      17,
      patched("manual-pause", { skips: [{ fromTick: 0, toTick: 0 }] }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      17,
      patched("manual-pause", {
        skips: [
          { fromTick: 0, toTick: 50 },
          { fromTick: 40, toTick: 60 },
        ],
      }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      17,
      patched("manual-pause", { skips: [{ fromTick: 10, toTick: 180 }] }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      17,
      patched("manual-pause", { skips: [{ fromTick: 10, toTick: 50 }] }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      17,
      patched("manual-pause", { activeWorkoutSeconds: 150, skips: [{ fromTick: 0, toTick: 50 }] }),
      "$.skips",
      "expected ordered skips the position passed inside a non-assessment plan",
    ],
    [
      18,
      patched("manual-pause", { activeWorkoutSeconds: 181 }),
      "$.activeWorkoutSeconds",
      "expected active seconds within the planned duration",
    ],
    [
      19,
      patched("preflight", { activeWorkoutSeconds: 3 }),
      "$.activeWorkoutSeconds",
      "expected zero active seconds before start",
    ],
  ];
  it.each(invariantRows)("invariant %i: %#", (_number, value, path, message) => {
    expect(restoreEngineSnapshot(value)).toEqual({
      ok: false,
      issues: [{ path, code: "range", message }],
    });
  });

  it("a skip on an assessment ride", () => {
    const value = {
      ...stored(apply(ridingState({ assessment: true }), at("manualPause", 1000)).state),
      skips: [{ fromTick: 0, toTick: 1 }],
      activeWorkoutSeconds: 0,
    };
    expect(restoreEngineSnapshot(value)).toEqual({
      ok: false,
      issues: [
        {
          path: "$.skips",
          code: "range",
          message: "expected ordered skips the position passed inside a non-assessment plan",
        },
      ],
    });
  });

  it("collects every broken invariant", () => {
    const value = patched("riding", {
      activeTimeAnchorMs: null,
      controlGranted: false,
      assessmentEligible: true,
    });
    expect(issuePaths(value)).toEqual([
      "$.activeTimeAnchorMs",
      "$.controlGranted",
      "$.assessmentEligible",
    ]);
  });
});

describe("recoverEngineFromSnapshot", () => {
  const content600 = contentOf([[600, 60, 60]]);

  it("brings a riding ride back paused, forgetting the old process", () => {
    const moved = ride(pedal(ridingState({ content: content600 }), 1000, 100).state, [
      advance(101_400),
      at("hrConnected", 101_400),
      at("adjustIntensity", 101_400, { deltaPercent: -5 }),
    ]).state;
    expect(moved).toMatchObject({
      phase: "riding",
      activeWorkoutSeconds: 100,
      activeMsIntoSecond: 400,
      hrConnected: true,
    });
    const result = recoverEngineFromSnapshot(stored(moved));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(compact(result.value.effects)).toBe("J:resumed-from-snapshot");
    expect(result.value.state).toEqual({
      ...moved,
      phase: "manual-pause",
      lastMonotonicMs: 0,
      activeTimeAnchorMs: null,
      countdownEndsAtMs: null,
      pendingConfirmation: null,
      pendingTrainerSamples: [],
      pendingHrSamples: [],
      lastTrainerEvidenceMs: null,
      lastTargetWatts: null,
      connectionGeneration: 0,
      trainerConnected: false,
      controlGranted: false,
      hrConnected: false,
    });
    expect(result.value.state.intensityPercent).toBe(95);
  });

  it("a ride paused inside the scored interval is no longer eligible", () => {
    const inside = apply(
      pedal(ridingState({ assessment: true }), 1000, 70).state,
      at("advanceTo", 71_000),
    ).state;
    const value = {
      ...stored(inside),
      phase: "manual-pause",
      activeTimeAnchorMs: null,
      assessmentEligible: true,
    };
    const result = recoverEngineFromSnapshot(value);
    expect(result.ok && result.value.state).toMatchObject({
      phase: "manual-pause",
      assessmentEligible: false,
      lockedIntensityPercent: 100,
    });
  });

  it("a preflight state stays in preflight without effects", () => {
    const result = recoverEngineFromSnapshot(stored(stateInPhase("preflight")));
    expect(result.ok && result.value).toMatchObject({
      effects: [],
      state: { phase: "preflight", trainerConnected: false, connectionGeneration: 0 },
    });
  });

  it.each(["finalized", "discarded"] as const)("a %s state comes back as it was", (phase) => {
    const state = stateInPhase(phase);
    expect(recoverEngineFromSnapshot(stored(state))).toEqual({
      ok: true,
      value: { state, effects: [] },
    });
  });

  it.each([
    ["without skips it is completed", [], "completed", "J:ended{completed}"],
    [
      "with a skip it ended early",
      [{ fromTick: 10, toTick: 20 }],
      "ended_early",
      "J:ended{ended_early}",
    ],
  ] as const)(
    "a ride whose position reached the end is finalized: %s",
    (_name, skips, outcome, effects) => {
      const seconds = 180 - skips.reduce((sum, s) => sum + s.toTick - s.fromTick, 0);
      const value = {
        ...stored(stateInPhase("manual-pause")),
        activeWorkoutSeconds: seconds,
        activeMsIntoSecond: 300,
        skips,
      };
      const result = recoverEngineFromSnapshot(value);
      expect(result.ok && compact(result.value.effects)).toBe(effects);
      expect(result.ok && result.value.state).toMatchObject({
        phase: "finalized",
        outcome,
        activeMsIntoSecond: 0,
        trainerConnected: false,
      });
    },
  );

  it("an assessment stopped at its end releases the lock it held", () => {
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
    const paused = apply(
      pedal(ridingState({ assessment: true, content }), 1000, 150).state,
      at("manualPause", 151_000),
    ).state;
    const value = { ...stored(paused), activeWorkoutSeconds: 180 };
    const result = recoverEngineFromSnapshot(value);
    expect(result.ok && compact(result.value.effects)).toBe(
      "J:intensity-lock-released{100} J:ended{completed}",
    );
    expect(result.ok && result.value.state.lockedIntensityPercent).toBeNull();
  });

  it("refuses what restore refuses", () => {
    expect(recoverEngineFromSnapshot({ snapshotSchemaVersion: 3 })).toEqual({
      ok: false,
      issues: [
        {
          path: "$.snapshotSchemaVersion",
          code: "unknown-version",
          message: "expected snapshot schema version 1",
        },
      ],
    });
  });
});

describe("recoverEndedEngineFromSnapshot", () => {
  const endingWith = (seconds: number) => ({
    ...stored(stateInPhase("ending")),
    activeWorkoutSeconds: seconds,
    activeMsIntoSecond: 200,
  });

  it("finalizes an end question answered with ended early, without effects", () => {
    const result = recoverEndedEngineFromSnapshot(endingWith(50), "ended_early");
    expect(result.ok && result.value.effects).toEqual([]);
    expect(result.ok && result.value.state).toMatchObject({
      phase: "finalized",
      outcome: "ended_early",
      activeWorkoutSeconds: 50,
      activeMsIntoSecond: 200,
      trainerConnected: false,
      lastMonotonicMs: 0,
    });
  });

  it.each([
    ["a completed answer", endingWith(50), "completed"],
    ["zero active seconds", endingWith(0), "ended_early"],
    [
      "another phase",
      { ...stored(stateInPhase("manual-pause")), activeWorkoutSeconds: 50 },
      "ended_early",
    ],
  ] as const)("falls back to the ordinary recovery for %s", (_name, value, outcome) => {
    const result = recoverEndedEngineFromSnapshot(value, outcome);
    expect(result.ok && result.value.state.phase).toBe("manual-pause");
    expect(result.ok && compact(result.value.effects)).toBe("J:resumed-from-snapshot");
  });
});
