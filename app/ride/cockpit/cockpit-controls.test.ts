import { describe, expect, it } from "vitest";
import { apply, pedal, ridingState, stateInPhase } from "../../../domain/engine/fixtures";
import type { EngineState } from "../../../domain/engine";
import { arrangeDock } from "./arrange-dock";
import {
  controlLosesData,
  selectCockpitControls,
  type CockpitControlsInput,
} from "./cockpit-controls";
import { createCockpitStore, INITIAL_RIDE_STATUS } from "./cockpit-store";
import type { CockpitControl, RideStatus } from "./cockpit-types";
import { selectCockpit } from "./select-cockpit";

const base: CockpitControlsInput = {
  state: "riding",
  intensity: 100,
  pending: null,
  trainer: "connected",
  countdownRunning: false,
  assessmentLocked: false,
  activeWorkoutSeconds: 30,
  confirmationTarget: 150,
  jumps: { back: 0, forward: 60 },
  recordingFailed: false,
  seekTick: null,
};

/** Each control as its id, with "-" appended when disabled and "*" when primary. */
const compact = (controls: readonly CockpitControl[]) =>
  controls.map((c) => c.id + (c.enabled ? "" : "-") + (c.primary ? "*" : "")).join(" ");

/** The dock as "tuning[down up erg] secondary[..] back main forward". */
function dockOf(controls: readonly CockpitControl[]): string {
  const rows = arrangeDock(controls);
  const id = (c: CockpitControl | null) => c?.id ?? "_";
  const tuning =
    rows.tuning === null
      ? "no-tuning"
      : `tuning[${id(rows.tuning.down)} ${id(rows.tuning.up)} ${id(rows.tuning.erg)}]`;
  return `${tuning} secondary[${rows.secondary.map(id).join(" ")}] ${id(rows.back)} ${id(rows.main)} ${id(rows.forward)}`;
}

const CASES: [string, Partial<CockpitControlsInput>, string, string][] = [
  ["no workout", { state: "no-workout" }, "start-*", "no-tuning secondary[] _ start _"],
  ["not connected", { state: "not-connected" }, "start-*", "no-tuning secondary[] _ start _"],
  ["preflight, ready", { state: "preflight" }, "start*", "no-tuning secondary[] _ start _"],
  [
    "preflight, trainer lost",
    { state: "preflight", trainer: "disconnected" },
    "start-*",
    "no-tuning secondary[] _ start _",
  ],
  ["countdown", { state: "countdown" }, "", "no-tuning secondary[] _ _ _"],
  ["finalized", { state: "finalized" }, "", "no-tuning secondary[] _ _ _"],
  [
    "riding",
    {},
    "pause intensity-down intensity-up erg-off rewind-interval skip-interval",
    "tuning[intensity-down intensity-up erg-off] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "riding trainerless at the intensity floor",
    { trainer: "none", intensity: 50 },
    "pause intensity-down- intensity-up rewind-interval skip-interval",
    "tuning[intensity-down intensity-up _] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "riding at the intensity ceiling, no jumps",
    { intensity: 150, jumps: { back: null, forward: null } },
    "pause intensity-down intensity-up- erg-off rewind-interval- skip-interval-",
    "tuning[intensity-down intensity-up erg-off] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "riding in the scored assessment interval",
    { assessmentLocked: true },
    "pause intensity-down- intensity-up- erg-off rewind-interval skip-interval",
    "tuning[intensity-down intensity-up erg-off] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "riding with a seek pending",
    { seekTick: 60 },
    "pause intensity-down intensity-up erg-off rewind-interval skip-interval cancel-seek confirm-seek",
    "no-tuning secondary[cancel-seek confirm-seek] rewind-interval pause skip-interval",
  ],
  [
    "riding after the recording failed",
    { recordingFailed: true },
    "pause intensity-down intensity-up erg-off rewind-interval skip-interval end",
    "no-tuning secondary[end] rewind-interval pause skip-interval",
  ],
  [
    "erg-off",
    { state: "erg-off" },
    "pause erg-on rewind-interval skip-interval",
    "tuning[_ _ erg-on] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "erg-off during the re-entry countdown",
    { state: "erg-off", countdownRunning: true },
    "pause erg-on- rewind-interval skip-interval",
    "tuning[_ _ erg-on] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "erg-off with the trainer's control lost",
    { state: "erg-off", trainer: "control-lost" },
    "pause erg-on- rewind-interval skip-interval",
    "tuning[_ _ erg-on] secondary[] rewind-interval pause skip-interval",
  ],
  [
    "erg-off awaiting confirmation",
    { state: "erg-off", pending: "erg-on" },
    "pause confirm-erg-on* rewind-interval skip-interval",
    "no-tuning secondary[confirm-erg-on] rewind-interval pause skip-interval",
  ],
  [
    "erg-off awaiting confirmation without a target to quote",
    { state: "erg-off", pending: "erg-on", confirmationTarget: null },
    "pause confirm-erg-on-* rewind-interval skip-interval",
    "no-tuning secondary[confirm-erg-on] rewind-interval pause skip-interval",
  ],
  [
    "erg-off with a seek pending",
    { state: "erg-off", seekTick: 0 },
    "pause erg-on rewind-interval skip-interval cancel-seek confirm-seek",
    "no-tuning secondary[cancel-seek confirm-seek] rewind-interval pause skip-interval",
  ],
  ["paused", { state: "paused" }, "resume end", "no-tuning secondary[end] _ resume _"],
  [
    "paused with control lost",
    { state: "paused", trainer: "control-lost" },
    "resume end",
    "no-tuning secondary[end] _ resume _",
  ],
  [
    "paused, trainer disconnected",
    { state: "paused", trainer: "disconnected" },
    "resume- end",
    "no-tuning secondary[end] _ resume _",
  ],
  [
    "paused awaiting confirmation",
    { state: "paused", pending: "resume" },
    "confirm-resume* end",
    "no-tuning secondary[end] _ confirm-resume _",
  ],
  [
    "paused awaiting confirmation with control lost",
    { state: "paused", pending: "resume", trainer: "control-lost" },
    "confirm-resume-* end",
    "no-tuning secondary[end] _ confirm-resume _",
  ],
  [
    "reconnecting during the resume countdown",
    { state: "reconnecting", countdownRunning: true },
    "resume- end",
    "no-tuning secondary[end] _ resume _",
  ],
  [
    "ending",
    { state: "ending" },
    "continue save-ended-early* discard",
    "no-tuning secondary[continue discard] _ save-ended-early _",
  ],
  [
    "ending with no active second ridden",
    { state: "ending", activeWorkoutSeconds: 0 },
    "continue save-ended-early-* discard",
    "no-tuning secondary[continue discard] _ save-ended-early _",
  ],
];

describe("controls per state and the dock they make", () => {
  it.each(CASES)("%s", (_, patch, controls, dock) => {
    const list = selectCockpitControls({ ...base, ...patch });
    expect(compact(list)).toBe(controls);
    expect(dockOf(list)).toBe(dock);
  });

  it("controls carry the intents they ask for", () => {
    const riding = selectCockpitControls({ ...base, seekTick: 60 });
    expect(Object.fromEntries(riding.map((c) => [c.id, c.intent]))).toEqual({
      pause: { kind: "manualPause" },
      "intensity-down": { kind: "adjustIntensity", deltaPercent: -5 },
      "intensity-up": { kind: "adjustIntensity", deltaPercent: 5 },
      "erg-off": { kind: "requestErgOff" },
      "rewind-interval": { kind: "previewSeek", tick: 0 },
      "skip-interval": { kind: "previewSeek", tick: 60 },
      "cancel-seek": { kind: "previewSeek", tick: null },
      "confirm-seek": { kind: "seekTo", tick: 60 },
    });
    const intents = (patch: Partial<CockpitControlsInput>) =>
      selectCockpitControls({ ...base, ...patch }).map((c) => c.intent);
    expect(intents({ state: "erg-off", pending: "erg-on" })[1]).toEqual({
      kind: "confirmErgOn",
      expectedTargetWatts: 150,
    });
    expect(intents({ state: "erg-off" })[1]).toEqual({ kind: "requestErgOn" });
    expect(intents({ state: "paused", pending: "resume", confirmationTarget: null })).toEqual([
      { kind: "confirmResume", expectedTargetWatts: 0 },
      { kind: "requestEnd" },
    ]);
    expect(intents({ state: "ending" })).toEqual([
      { kind: "endChoice", choice: "continue" },
      { kind: "endChoice", choice: "save-ended-early" },
      { kind: "endChoice", choice: "discard" },
    ]);
    expect(intents({ state: "preflight" })).toEqual([{ kind: "start" }]);
  });
});

describe("busy and recording-failure gates over real engine states", () => {
  const snapshotOf = (engine: EngineState, status: Partial<RideStatus>) => {
    const store = createCockpitStore();
    store.setEngine(engine);
    store.setRideStatus(status);
    return store.getSnapshot();
  };
  const controlsOf = (engine: EngineState, status: Partial<RideStatus>, seek?: number) => {
    const store = createCockpitStore();
    store.setEngine(engine);
    if (seek !== undefined) store.previewSeek(seek);
    const snapshot = { ...store.getSnapshot(), rideStatus: { ...INITIAL_RIDE_STATUS, ...status } };
    return compact(
      selectCockpit({ screen: "ready", content: null, ftpWatts: null, snapshot, cue: () => "" })
        .controls,
    );
  };
  const pausedAwaiting = apply(stateInPhase("manual-pause"), {
    kind: "requestResume",
    monotonicMs: 6000,
  }).state;

  it.each<[string, EngineState, Partial<RideStatus>, number | undefined, string]>([
    [
      "riding, free",
      ridingState(),
      {},
      100,
      "pause intensity-down intensity-up erg-off rewind-interval- skip-interval cancel-seek confirm-seek",
    ],
    [
      "riding, busy",
      ridingState(),
      { busy: true },
      100,
      "pause intensity-down- intensity-up- erg-off rewind-interval- skip-interval- cancel-seek- confirm-seek-",
    ],
    [
      "riding, recording failed (seeks unavailable, end added)",
      ridingState(),
      { failure: "recording" },
      100,
      "pause- intensity-down- intensity-up- erg-off- rewind-interval- skip-interval- end",
    ],
    ["paused, busy", stateInPhase("manual-pause"), { busy: true }, undefined, "resume- end"],
    [
      "paused awaiting confirmation, recording failed",
      pausedAwaiting,
      { failure: "recording" },
      undefined,
      "confirm-resume-* end",
    ],
    [
      "ending after riding, busy",
      apply(pedal(ridingState(), 1000, 5).state, { kind: "requestEnd", monotonicMs: 6000 }).state,
      { busy: true },
      undefined,
      "continue save-ended-early* discard",
    ],
    [
      "ending with nothing ridden, busy",
      stateInPhase("ending"),
      { busy: true },
      undefined,
      "continue save-ended-early-* discard",
    ],
    ["preflight, busy", stateInPhase("preflight"), { busy: true }, undefined, "start-*"],
    ["preflight, free", stateInPhase("preflight"), {}, undefined, "start*"],
  ])("%s", (_, engine, status, seek, expected) => {
    expect(controlsOf(engine, status, seek)).toBe(expected);
    expect(snapshotOf(engine, status).rideStatus).toMatchObject(status);
  });
});

describe("controlLosesData", () => {
  const [discard] = selectCockpitControls({ ...base, state: "ending" }).slice(2);
  const confirm = selectCockpitControls({ ...base, seekTick: 0 }).find(
    (c) => c.id === "confirm-seek",
  )!;
  const pause = selectCockpitControls(base)[0]!;
  it.each<[string, CockpitControl, { back: boolean } | null, boolean]>([
    ["discard", discard!, null, true],
    ["a backward seek", confirm, { back: true }, true],
    ["a forward seek", confirm, { back: false }, false],
    ["a seek no longer shown", confirm, null, false],
    ["pause", pause, { back: true }, false],
  ])("%s: %s", (_, control, seek, loses) => {
    expect(controlLosesData(control, seek)).toBe(loses);
  });
});
