import { describe, expect, it } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import type { RideContent } from "../../../domain/content/ride-content";
import {
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineState,
} from "../../../domain/engine";
import {
  apply,
  FTP_WATTS,
  readyState,
  RIDE_180,
  ridingState,
  STARTED_AT_WALL_MS,
  stateInPhase,
} from "../../../domain/engine/fixtures";
import { createCockpitStore, INITIAL_RIDE_STATUS } from "./cockpit-store";
import type { CockpitSnapshot, RingEntry } from "./cockpit-types";
import { selectCockpit, type CockpitSelectorInput, type CueInput } from "./select-cockpit";
import { driveRide } from "./testing/ride-driver";

const cue = (step: CueInput) =>
  `cue ${step.index}/${step.count} ${step.targetWatts} W ${step.targetFtpPercent} % ${step.durationSeconds} s`;

function view(snapshot: CockpitSnapshot, input: Partial<CockpitSelectorInput> = {}) {
  return selectCockpit({ screen: "ready", content: null, ftpWatts: null, snapshot, cue, ...input });
}

const emptySnapshot = () => createCockpitStore().getSnapshot();
const withEngine = (
  engine: EngineState,
  patch: Partial<CockpitSnapshot> = {},
): CockpitSnapshot => ({
  ...emptySnapshot(),
  engine,
  ...patch,
});

/** A store after riding `seconds` seconds at `powerWatts` (150 W unless given) from riding start. */
function rodeFor(seconds: number, options: { content?: RideContent; powerWatts?: number } = {}) {
  const store = createCockpitStore();
  const driver = driveRide(store, ridingState({ content: options.content ?? RIDE_180 }));
  for (let k = 0; k < seconds; k++) {
    driver.pedal(1000 + 1000 * k, 1, { powerWatts: options.powerWatts ?? 150, cadenceRpm: 90 });
  }
  return { store, driver };
}

function ridingWithFtp(ftpWatts: number): EngineState {
  const created = createInitialEngineState({
    content: RIDE_180,
    ftpWatts,
    assessment: false,
    startedAtWallMs: STARTED_AT_WALL_MS,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("fixture");
  const connected = apply(created.value, {
    kind: "trainerConnected",
    monotonicMs: 0,
    generation: 1,
  });
  const granted = apply(connected.state, {
    kind: "trainerControlGranted",
    monotonicMs: 0,
    generation: 1,
  });
  return startAfterPreflightCountdown(granted.state, 1000).state;
}

const ringOf = (...entries: [number, number, number?, number?][]): RingEntry[] =>
  entries.map(([receiptMonotonicMs, powerWatts, cadenceRpm, connectionGeneration = 1]) => ({
    connectionGeneration,
    powerWatts,
    receiptMonotonicMs,
    ...(cadenceRpm !== undefined && { cadenceRpm }),
  }));

describe("cockpit state", () => {
  it.each<[string, Partial<CockpitSelectorInput>, EngineState | null, string, boolean]>([
    ["no workout", { screen: "no-workout" }, null, "no-workout", true],
    ["workout not found", { screen: "not-found" }, stateInPhase("riding"), "not-found", true],
    ["no engine and no FTP", {}, null, "no-ftp", false],
    ["no engine with an FTP", { ftpWatts: 200 }, null, "not-connected", false],
    ["preflight", {}, stateInPhase("preflight"), "preflight", false],
    ["countdown", {}, stateInPhase("countdown"), "countdown", false],
    ["riding", {}, stateInPhase("riding"), "riding", false],
    ["erg-off", {}, stateInPhase("erg-off"), "erg-off", false],
    ["manual pause", {}, stateInPhase("manual-pause"), "paused", false],
    ["reconnecting", {}, stateInPhase("reconnecting"), "reconnecting", false],
    ["ending", {}, stateInPhase("ending"), "ending", false],
    ["finalized", {}, stateInPhase("finalized"), "finalized", true],
    ["discarded", {}, stateInPhase("discarded"), "discarded", true],
  ])("%s gives %s", (_, input, engine, state, terminal) => {
    const snapshot = engine === null ? emptySnapshot() : withEngine(engine);
    const result = view(snapshot, input);
    expect(result.state).toBe(state);
    expect(result.terminal).toBe(terminal);
    expect(Object.isFrozen(result)).toBe(true);
  });
});

describe("targets and intervals on the 180 s ramp workout at FTP 200", () => {
  it.each([
    {
      tick: 0,
      targetWatts: 100,
      targetFtpPercent: 50,
      current: {
        index: 1,
        count: 3,
        targetWatts: 100,
        targetFtpPercent: 50,
        endsInSeconds: 60,
        ramp: false,
      },
      next: { targetWatts: 100, targetFtpPercent: 50, durationSeconds: 60 },
    },
    {
      tick: 90,
      targetWatts: 150,
      targetFtpPercent: 75,
      current: {
        index: 2,
        count: 3,
        targetWatts: 150,
        targetFtpPercent: 75,
        endsInSeconds: 30,
        ramp: true,
      },
      next: { targetWatts: 200, targetFtpPercent: 100, durationSeconds: 60 },
    },
    {
      tick: 150,
      targetWatts: 200,
      targetFtpPercent: 100,
      current: {
        index: 3,
        count: 3,
        targetWatts: 200,
        targetFtpPercent: 100,
        endsInSeconds: 30,
        ramp: false,
      },
      next: null,
    },
  ])("at tick $tick", ({ tick, targetWatts, targetFtpPercent, current, next }) => {
    const { store } = rodeFor(tick);
    const result = view(store.getSnapshot());
    expect(result).toMatchObject({
      elapsedSeconds: tick,
      remainingSeconds: 180 - tick,
      targetWatts,
      targetFtpPercent,
      intensityPercent: 100,
      currentInterval: current,
      nextInterval: next,
    });
  });

  it("applies the set intensity to the current and next intervals", () => {
    const { store, driver } = rodeFor(90);
    driver.event({ kind: "adjustIntensity", deltaPercent: 5, monotonicMs: 91_000 });
    driver.event({ kind: "adjustIntensity", deltaPercent: 5, monotonicMs: 91_000 });
    const result = view(store.getSnapshot());
    expect(result.intensityPercent).toBe(110);
    expect(result.targetFtpPercent).toBeCloseTo(82.5);
    expect(result.currentInterval).toMatchObject({ targetWatts: 165, targetFtpPercent: 82.5 });
    expect(result.nextInterval).toMatchObject({ targetWatts: 220, targetFtpPercent: 110 });
  });

  it("without an engine the workout on screen is shown at tick 0, and watts need an FTP", () => {
    const noFtp = view(emptySnapshot(), { content: RIDE_180 });
    expect(noFtp).toMatchObject({
      targetWatts: null,
      confirmationTargetWatts: null,
      targetFtpPercent: 50,
      remainingSeconds: 180,
      currentInterval: { index: 1, targetWatts: null, targetFtpPercent: 50 },
      nextInterval: { targetWatts: null, targetFtpPercent: 50 },
    });
    const withFtp = view(emptySnapshot(), { content: RIDE_180, ftpWatts: 300 });
    expect(withFtp.currentInterval!.targetWatts).toBe(150);
    expect(withFtp.nextInterval!.targetWatts).toBe(150);
  });

  it("without content there are no steps, percents or instruction", () => {
    const result = view(emptySnapshot(), { ftpWatts: 200 });
    expect(result).toMatchObject({
      targetFtpPercent: null,
      currentInterval: null,
      nextInterval: null,
      remainingSeconds: 0,
      instruction: { text: "", fresh: false },
    });
  });

  it("at the plan's end the last step still matches, with nothing left", () => {
    const { store, driver } = rodeFor(180);
    expect(driver.state().phase).toBe("finalized");
    const result = view(store.getSnapshot());
    expect(result.currentInterval).toMatchObject({ index: 3, endsInSeconds: 0 });
    expect(result.remainingSeconds).toBe(0);
    expect(result.nextInterval).toBeNull();
  });

  it("uses the engine's FTP over the one on screen", () => {
    const result = view(withEngine(ridingState()), { ftpWatts: 400 });
    expect(result.currentInterval!.targetWatts).toBe(FTP_WATTS / 2);
  });
});

describe("instruction", () => {
  const cued = contentOf(
    [
      [60, 50, 50],
      [60, 60, 60],
      [60, 70, 70],
    ],
    {
      timedInstructions: [
        { tickSeconds: 5, text: "Spin up" },
        { tickSeconds: 70, text: "Hold it" },
      ],
    },
  );
  it.each([
    [4, "cue 1/3 100 W 50 % 60 s", true],
    [5, "Spin up", true],
    [19, "Spin up", true],
    [20, "Spin up", false],
    [59, "Spin up", false],
    [60, "cue 2/3 120 W 60 % 60 s", true],
    [70, "Hold it", true],
    [84, "Hold it", true],
    [85, "Hold it", false],
    [120, "cue 3/3 140 W 70 % 60 s", true],
    [135, "cue 3/3 140 W 70 % 60 s", false],
  ])("at tick %i: %s (fresh %s)", (tick, text, fresh) => {
    const { store } = rodeFor(tick, { content: cued });
    expect(view(store.getSnapshot()).instruction).toEqual({ text, fresh });
  });
});

describe("live window and heart rate", () => {
  const riding = apply(ridingState(), { kind: "hrConnected", monotonicMs: 1000 }).state;

  it.each<[string, RingEntry[], number, number | null, number | null]>([
    [
      "entries after now − 3000",
      ringOf([0, 100], [1000, 201], [2000, 202], [3000, 204]),
      3000,
      202,
      null,
    ],
    ["a half watt rounds up", ringOf([2000, 200], [3000, 201]), 3000, 201, null],
    ["the newest entry's cadence", ringOf([2000, 200, 80], [3000, 210, 95]), 3000, 205, 95],
    ["no cadence on the newest entry", ringOf([2000, 200, 80], [3000, 210]), 3000, 205, null],
    ["another generation left out", ringOf([2000, 200], [3000, 900, 70, 2]), 3000, 200, null],
    ["all too old", ringOf([0, 200]), 3000, null, null],
  ])("%s", (_, ring, now, power3s, cadence) => {
    const result = view(withEngine(riding, { ring, nowMonotonicMs: now }));
    expect(result.power3s).toBe(power3s);
    expect(result.cadence).toBe(cadence);
  });

  it.each<[string, EngineState]>([
    [
      "trainer lost",
      apply(riding, { kind: "trainerLost", monotonicMs: 1000, generation: 1 }).state,
    ],
    ["a trainerless ride", ridingState({ trainerless: true })],
  ])("no live window with %s", (_, engine) => {
    const result = view(
      withEngine(engine, { ring: ringOf([3000, 200, 90]), nowMonotonicMs: 3000 }),
    );
    expect(result.power3s).toBeNull();
    expect(result.cadence).toBeNull();
  });

  it.each<[string, EngineState, number, number | null]>([
    ["received 3000 ms ago", riding, 3000, 140],
    ["received 3001 ms ago", riding, 3001, null],
    ["without a strap connected", ridingState(), 1000, null],
  ])("heart rate %s", (_, engine, now, shown) => {
    const snapshot = withEngine(engine, { hr: 140, hrReceiptMonotonicMs: 0, nowMonotonicMs: now });
    expect(view(snapshot).heartRate).toBe(shown);
    expect(view(snapshot).heartRateConnected).toBe(engine.hrConnected);
  });
});

describe("zone of the live power", () => {
  it.each([
    [1000, 549, 1],
    [1000, 550, 2],
    [1000, 750, 2],
    [1000, 751, 3],
    [1000, 1500, 6],
    [1000, 1501, 7],
    [60, 33, 2],
  ])("FTP %i, %i W: zone %i", (ftp, power, zone) => {
    const snapshot = withEngine(ridingWithFtp(ftp), {
      ring: ringOf([1000, power]),
      nowMonotonicMs: 1000,
    });
    expect(view(snapshot).zone).toBe(zone);
  });

  it("no zone without live power", () => {
    expect(view(withEngine(ridingState())).zone).toBeNull();
  });
});

describe("power against target", () => {
  const steady = () => rodeFor(10).store.getSnapshot();
  it.each<[number, string | null, number | null]>([
    [105, "on-target", 5],
    [106, "above", 6],
    [95, "on-target", 5],
    [94, "below", 6],
    [100, "on-target", 0],
  ])("%i W against 100 W: %s", (power, kind, watts) => {
    const snapshot = { ...steady(), ring: ringOf([10_900, power]) };
    expect(view(snapshot).targetStatus).toEqual({ kind, watts });
  });

  it("no status while paused", () => {
    const { store, driver } = rodeFor(10);
    driver.event({ kind: "manualPause", monotonicMs: 11_000 });
    const snapshot = { ...store.getSnapshot(), ring: ringOf([10_900, 100]) };
    expect(view(snapshot).targetStatus).toBeNull();
  });

  const stepUp = contentOf([
    [60, 50, 50],
    [60, 80, 80],
    [60, 100, 100],
  ]);
  it.each([
    [60, null],
    [61, null],
    [62, { kind: "on-target", watts: 0 }],
  ])("after a step from 100 W to 160 W, at tick %i: %j", (tick, status) => {
    const { store } = rodeFor(tick, { content: stepUp, powerWatts: 160 });
    expect(view(store.getSnapshot()).targetStatus).toEqual(status);
  });
});

describe("interval transition", () => {
  const stepUp = contentOf([
    [60, 50, 50],
    [60, 80, 80],
    [60, 100, 100],
  ]);
  it.each([
    [49, null],
    [50, { inSeconds: 10, deltaWatts: 60 }],
    [59, { inSeconds: 1, deltaWatts: 60 }],
    [170, { inSeconds: 10, deltaWatts: null }],
  ])("at tick %i: %j", (tick, transition) => {
    const { store } = rodeFor(tick, { content: stepUp });
    expect(view(store.getSnapshot()).transition).toEqual(transition);
  });

  it("none with no second left in the interval", () => {
    // Riding exactly at the plan's end, which the engine finalizes at once.
    const atEnd = { ...ridingState(), activeWorkoutSeconds: 180 };
    expect(view(withEngine(atEnd)).currentInterval!.endsInSeconds).toBe(0);
    expect(view(withEngine(atEnd)).transition).toBeNull();
  });
});

describe("countdown", () => {
  const counting = stateInPhase("countdown"); // ends at 8000
  it.each([
    [5000, 3],
    [5001, 3],
    [6999, 2],
    [7000, 1],
    [7999, 1],
    [8000, 1],
    [9500, 1],
  ])("at %i ms: %i s left", (now, left) => {
    expect(view(withEngine(counting, { nowMonotonicMs: now })).countdownSecondsLeft).toBe(left);
  });

  it("none once the engine has no countdown end", () => {
    expect(
      view(withEngine(ridingState(), { nowMonotonicMs: 5000 })).countdownSecondsLeft,
    ).toBeNull();
  });
});

describe("seeks", () => {
  it.each<[string, () => CockpitSnapshot, boolean]>([
    ["riding at tick 0 (asks about tick 1)", () => rodeFor(0).store.getSnapshot(), true],
    ["riding at tick 5 (asks about tick 0)", () => rodeFor(5).store.getSnapshot(), true],
    [
      "after the recording failed",
      () => ({
        ...rodeFor(5).store.getSnapshot(),
        rideStatus: { ...INITIAL_RIDE_STATUS, failure: "recording" as const },
      }),
      false,
    ],
    ["paused", () => withEngine(stateInPhase("manual-pause")), false],
    ["without an engine", emptySnapshot, false],
  ])("seekable %s: %s", (_, snapshot, seekable) => {
    expect(view(snapshot()).seekable).toBe(seekable);
  });

  it("a preview the engine would accept is shown with its interval", () => {
    const { store } = rodeFor(10);
    store.previewSeek(100);
    expect(view(store.getSnapshot()).seek).toEqual({
      tick: 100,
      back: false,
      seconds: 90,
      interval: { index: 2, count: 3, targetFtpPercent: 50, ramp: true },
    });
    store.previewSeek(4);
    expect(view(store.getSnapshot()).seek).toMatchObject({ tick: 4, back: true, seconds: 6 });
  });

  it.each<[string, number, CockpitSnapshot["rideStatus"]]>([
    ["past the plan", 180, INITIAL_RIDE_STATUS],
    ["to the current tick", 10, INITIAL_RIDE_STATUS],
    ["after the recording failed", 100, { ...INITIAL_RIDE_STATUS, failure: "recording" }],
  ])("a preview %s is not shown", (_, tick, rideStatus) => {
    const { store } = rodeFor(10);
    store.previewSeek(tick);
    expect(view({ ...store.getSnapshot(), rideStatus }).seek).toBeNull();
  });
});

describe("trace, trainer and secondary figures", () => {
  it("each trace entry as its deviation from target; null without power or target", () => {
    const zeroFirst = contentOf([
      [60, 0, 0],
      [60, 50, 50],
    ]);
    const store = createCockpitStore();
    const driver = driveRide(store, ridingState({ content: zeroFirst }));
    driver.pedal(1000, 1, { powerWatts: 50 });
    driver.event({ kind: "skipInterval", monotonicMs: 2000 });
    driver.pedal(2000, 1, { powerWatts: 110 });
    driver.pedal(3000, 1, { cadenceRpm: 80 });
    expect(view(store.getSnapshot()).trace).toEqual([null, 0.1, null]);
  });

  it.each<[string, EngineState | null, string]>([
    ["no engine", null, "unknown"],
    ["a trainerless ride", ridingState({ trainerless: true }), "none"],
    ["control granted", ridingState(), "connected"],
    [
      "control lost",
      apply(ridingState(), { kind: "trainerControlLost", monotonicMs: 2000, generation: 1 }).state,
      "control-lost",
    ],
    [
      "trainer lost",
      apply(ridingState(), { kind: "trainerLost", monotonicMs: 2000, generation: 1 }).state,
      "disconnected",
    ],
    [
      "connected before control",
      apply(readyState(), { kind: "trainerControlLost", monotonicMs: 0, generation: 1 }).state,
      "control-lost",
    ],
  ])("trainer with %s: %s", (_, engine, trainer) => {
    const snapshot = engine === null ? emptySnapshot() : withEngine(engine);
    expect(view(snapshot).trainer).toBe(trainer);
  });

  it("secondary figures from the running metrics", () => {
    const { store } = rodeFor(40, { powerWatts: 150 });
    const secondary = view(store.getSnapshot()).secondary!;
    expect(secondary.np).toBeCloseTo(150);
    expect(secondary.intensityFactor).toBeCloseTo(0.75);
    expect(secondary.tss).toBeCloseTo(((40 * 150 * 0.75) / (3600 * 200)) * 100);
    expect(secondary.kilojoules).toBeCloseTo(6);
  });

  it("no secondary figures without metrics; no kilojoules before any power", () => {
    expect(view(emptySnapshot()).secondary).toBeNull();
    const store = createCockpitStore();
    const driver = driveRide(store, ridingState());
    driver.pedal(1000, 3, { cadenceRpm: 80 });
    expect(view(store.getSnapshot()).secondary).toEqual({
      np: null,
      intensityFactor: null,
      tss: null,
      kilojoules: null,
    });
  });
});

describe("confirmation target", () => {
  it("is the current target riding, three seconds ahead in ERG Off", () => {
    const { store, driver } = rodeFor(88);
    expect(view(store.getSnapshot()).confirmationTargetWatts).toBe(147);
    driver.event({ kind: "requestErgOff", monotonicMs: 89_000 });
    expect(view(store.getSnapshot()).confirmationTargetWatts).toBe(152);
  });

  it("is unknown without an engine, which leaves no confirmation to quote", () => {
    const store = createCockpitStore();
    expect(view(store.getSnapshot()).confirmationTargetWatts).toBeNull();
  });
});
