import { describe, expect, it } from "vitest";
import { ENGINE_EVENT_KINDS, ENGINE_JOURNAL_EVENTS } from "./constants";
import {
  cancelPendingReentry,
  recordingStatusOf,
  startAfterPreflightCountdown,
} from "./entry-points";
import { createInitialEngineState } from "./initial-state";
import {
  apply,
  ASSESSMENT_180,
  compact,
  freshState,
  readyState,
  RIDE_180,
  ridingState,
  stateInPhase,
} from "./fixtures";

describe("startAfterPreflightCountdown", () => {
  it("with a trainer under control: straight to riding on the first target", () => {
    const result = startAfterPreflightCountdown(readyState(), 1000);
    expect(compact(result.effects)).toBe(
      "J:ride-started J:countdown-finished T:start-resume T:set-target-power{100} J:target-changed{100}",
    );
    expect(result.state).toMatchObject({
      phase: "riding",
      activeTimeAnchorMs: 1000,
      lastTrainerEvidenceMs: 1000,
      countdownEndsAtMs: null,
      lastTargetWatts: 100,
      lastMonotonicMs: 1000,
    });
  });

  it("without a trainer: only the journal hears of it", () => {
    const result = startAfterPreflightCountdown(freshState({ trainerless: true }), 1000);
    expect(compact(result.effects)).toBe("J:ride-started J:countdown-finished");
    expect(result.state).toMatchObject({ phase: "riding", lastTargetWatts: null });
  });

  it("is refused like the start event", () => {
    const state = freshState();
    expect(startAfterPreflightCountdown(state, 1000)).toEqual({
      state,
      effects: [],
      rejection: {
        code: "not-confirmable",
        message: "start requires a connected trainer with control granted",
      },
    });
  });
});

describe("the engine's own start countdown", () => {
  it("ends into riding with the countdown's end as the anchor", () => {
    const started = apply(readyState(), { kind: "start", monotonicMs: 1000 });
    expect(started.state.countdownEndsAtMs).toBe(4000);
    const early = apply(started.state, { kind: "advanceTo", monotonicMs: 3999 });
    expect(early.effects).toEqual([]);
    const landed = apply(early.state, { kind: "advanceTo", monotonicMs: 5500 });
    expect(compact(landed.effects)).toBe(
      "J:countdown-finished T:start-resume T:set-target-power{100} J:target-changed{100} S:0 M",
    );
    expect(landed.state).toMatchObject({ activeWorkoutSeconds: 1, activeMsIntoSecond: 500 });
  });

  it("ends into reconnecting when control went missing", () => {
    const started = apply(readyState(), { kind: "start", monotonicMs: 1000 }).state;
    const lost = apply(started, { kind: "trainerControlLost", monotonicMs: 2000, generation: 1 });
    expect(lost.state.phase).toBe("reconnecting");
    expect(compact(lost.effects)).toBe("J:control-lost J:reconnect-started");
  });
});

describe("cancelPendingReentry", () => {
  it("withdraws an ERG re-entry countdown and advances the clock", () => {
    const ergOff = stateInPhase("erg-off");
    const requested = apply(ergOff, { kind: "requestErgOn", monotonicMs: 5000 }).state;
    const counting = apply(requested, { kind: "confirmErgOn", monotonicMs: 5000 }).state;
    const result = cancelPendingReentry(counting, 5900);
    expect(result.state).toMatchObject({
      phase: "erg-off",
      countdownEndsAtMs: null,
      pendingConfirmation: null,
      lastMonotonicMs: 5900,
      activeMsIntoSecond: 900,
    });
    expect(compact(result.effects)).toBe("S:0 M S:1 M S:2 M S:3 M");
  });

  it("withdraws a resume request in a pause, moving only the time stamp", () => {
    const requested = apply(stateInPhase("manual-pause"), {
      kind: "requestResume",
      monotonicMs: 6000,
    });
    const result = cancelPendingReentry(requested.state, 7000);
    expect(result.effects).toEqual([]);
    expect(result.state).toMatchObject({ pendingConfirmation: null, lastMonotonicMs: 7000 });
  });

  it.each([
    ["riding", 6000, "illegal-phase", "only a paused or ERG-Off re-entry can be cancelled"],
    ["manual-pause", 4000, "out-of-range", "monotonicMs must not move backwards"],
    ["manual-pause", NaN, "out-of-range", "monotonicMs must not move backwards"],
  ] as const)("in %s at %s: %s", (phase, at, code, message) => {
    const state = stateInPhase(phase);
    expect(cancelPendingReentry(state, at)).toEqual({
      state,
      effects: [],
      rejection: { code, message },
    });
  });
});

describe("recordingStatusOf", () => {
  it.each([
    ["riding", "recording"],
    ["ending", "recording"],
    ["discarded", "recording"],
    ["finalized", "finalizing"],
  ] as const)("%s is %s", (phase, status) => {
    expect(recordingStatusOf(stateInPhase(phase))).toBe(status);
  });
});

describe("createInitialEngineState", () => {
  it("builds the preflight state with its fields in the stored order", () => {
    const state = freshState();
    expect(Object.keys(state)).toEqual([
      "phase",
      "outcome",
      "content",
      "ftpWatts",
      "assessment",
      "trainerless",
      "startedAtWallMs",
      "activeWorkoutSeconds",
      "skips",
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
    expect(state).toMatchObject({ phase: "preflight", trainerless: false, intensityPercent: 100 });
    expect(freshState({ assessment: true }).assessmentEligible).toBe(true);
  });

  it("collects every issue", () => {
    const result = createInitialEngineState({
      content: ASSESSMENT_180,
      ftpWatts: 0,
      assessment: true,
      trainerless: true,
      startedAtWallMs: -1,
      snapshotSchemaVersion: 2,
    });
    expect(result).toEqual({
      ok: false,
      issues: [
        {
          path: "$.snapshotSchemaVersion",
          code: "unknown-version",
          message: "expected snapshot schema version 1",
        },
        { path: "$.ftpWatts", code: "range", message: "expected positive ftp watts" },
        {
          path: "$.startedAtWallMs",
          code: "range",
          message: "expected a non-negative wall clock start",
        },
        { path: "$.trainerless", code: "range", message: "an FTP assessment needs a trainer" },
      ],
    });
  });

  it.each([
    ["an assessment flag without a protocol", RIDE_180, true],
    ["a protocol without the assessment flag", ASSESSMENT_180, false],
  ])("refuses %s", (_name, content, assessment) => {
    const result = createInitialEngineState({
      content,
      ftpWatts: 200,
      assessment,
      startedAtWallMs: 0,
      snapshotSchemaVersion: 1,
    });
    expect(result.ok ? [] : result.issues).toEqual([
      {
        path: "$.assessment",
        code: "range",
        message: "expected assessment to match the content ftpAssessmentProtocol presence",
      },
    ]);
  });
});

describe("the named lists", () => {
  it("hold 23 event kinds and 17 journal events", () => {
    expect(ENGINE_EVENT_KINDS).toHaveLength(23);
    expect(ENGINE_JOURNAL_EVENTS).toHaveLength(17);
    expect(ENGINE_JOURNAL_EVENTS[0]).toBe("ride-started");
    expect(ENGINE_JOURNAL_EVENTS[16]).toBe("resumed-from-snapshot");
  });
});
