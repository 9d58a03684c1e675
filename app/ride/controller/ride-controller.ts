// The ride controller: one ride at a time around the pure engine. It starts from a fresh
// clearance, applies intents, BLE events and a 250 ms clock to the engine, carries out the
// effects (trainer commands, the recording writer, the cockpit), drives the road grade with ERG
// off, turns every trouble into one failure kind, and at the end seals or discards the journal
// and hands the recording to the finalizer. Nothing here throws out to its callers.
import {
  applyEngineEvent,
  cancelPendingReentry,
  createInitialEngineState,
  currentTargetWatts,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  startAfterPreflightCountdown,
  workoutTickOf,
  type EngineEvent,
  type EngineState,
  type EngineTransition,
  type TrainerIntentEffect,
} from "../../../domain/engine";
import type { RideContent } from "../../../domain/content/ride-content";
import { releaseTrainer, settleReleases } from "../../../ftms/ble-release";
import { usablePowerRange } from "../../../ftms/power-range";
import type { BleSessionEvent } from "../../../ftms/ble-session-types";
import {
  createRideRecordingWriter,
  createTrainerCommands,
  confirmationTargetWatts,
  type RideRecordingWriter,
  type TrainerCommandOutcome,
} from "../../../domain/ride-runtime";
import type { CockpitIntent, RideFailure } from "../cockpit";
import type { RideClearance } from "../preflight/clearance";
import { landingTargetWatts } from "./landing-target";
import { encodableTargetWatts, trainerReadingOf } from "./trainer-target";
import type {
  RideController,
  RideControllerOptions,
  RideDiagnostic,
} from "./ride-controller-types";

export const ADVANCE_INTERVAL_MS = 250;
export const INTENSITY_DEBOUNCE_MS = 300;
export const CLEARANCE_MAX_AGE_MS = 10_000;
export const ROAD_GRADE_MIN_PERCENT = -4;
export const ROAD_GRADE_MAX_PERCENT = 6;

/**
 * The controller's own pause after a reconnect. It encodes like the engine's pause, but the gate
 * knows it by identity and lets it through only while a re-pause still applies, so a stale one
 * never reaches a trainer the engine is riding again.
 */
const RE_PAUSE: TrainerIntentEffect = Object.freeze({ kind: "trainerIntent", intent: "pause" });
const STOP: TrainerIntentEffect = Object.freeze({ kind: "trainerIntent", intent: "stop" });
const REQUEST_CONTROL: TrainerIntentEffect = Object.freeze({
  kind: "trainerIntent",
  intent: "request-control",
});

const REPAUSE_PHASES: ReadonlySet<string> = new Set(["reconnecting", "manual-pause", "ending"]);
const CONTROL_PHASES: ReadonlySet<string> = new Set(["preflight", "manual-pause", "reconnecting"]);
const ENDING_INTENTS: ReadonlySet<string> = new Set(["requestEnd", "endChoice", "discard"]);
const TRAINER_TROUBLE: ReadonlySet<string> = new Set([
  "control-permission-lost",
  "reset",
  "stopped-by-safety-key",
]);

interface RoadState {
  readonly grades: readonly number[];
  readonly generation: number;
  requested: number | null;
  confirmed: number | null;
}

const isTerminalState = (state: EngineState | null) =>
  state !== null && (state.phase === "finalized" || state.phase === "discarded");

export function createProductRideController(options: RideControllerOptions): RideController {
  const { session, journal, finalizer, store, timers } = options;
  const ble = session.ble;

  let engine: EngineState | null = null;
  let starting = false;
  let startPromise: Promise<void> | null = null;
  let stopRequested = false;
  let tearingDown = false;
  let closed = false;
  let journalStarted = false;
  let recordingId: string | null = null;
  let failure: RideFailure | null = null;
  let finalization: Promise<void> | null = null;
  let stopChain: Promise<void> | null = null;
  let lastIntensityMs = -Infinity;
  let expectedTarget: number | null = null;
  let anchor = { monotonic: 0, wall: 0 };
  const tracked = new Set<Promise<unknown>>();
  const busyTracked = new Set<Promise<unknown>>();
  let rePausedGeneration: number | null = null;
  let releaseNeeded = false;
  let lastReleaseGeneration: number | null = null;
  let controlInFlight: { generation: number; promise: Promise<boolean> } | null = null;
  const handling = new Set<string>();
  let timer: unknown = null;
  let road: RoadState | null = null;
  let reportedBusy = false;
  let writer: RideRecordingWriter = newWriter();
  const commands = createTrainerCommands(ble, gate, onCommandOutcome);

  function newWriter(): RideRecordingWriter {
    const made = createRideRecordingWriter(journal, () => {
      if (writer === made) fail("recording");
    });
    return made;
  }

  // Time and small predicates.

  const nowMs = () => Math.max(options.now(), engine?.lastMonotonicMs ?? 0);
  const wall = (t: number) => Math.round(anchor.wall + t - anchor.monotonic);
  const terminal = () => isTerminalState(engine);
  const linkGeneration = () => session.getTrainerLink()?.connectionGeneration ?? null;
  const trainerReady = () => {
    const state = ble.state();
    return state.adapter === "powered-on" && state.trainer === "ready";
  };

  function rePauseApplies(): boolean {
    return (
      !closed &&
      !tearingDown &&
      engine !== null &&
      !terminal() &&
      REPAUSE_PHASES.has(engine.phase) &&
      engine.trainerConnected &&
      engine.countdownEndsAtMs === null
    );
  }

  function roadAllowed(): boolean {
    return (
      !tearingDown &&
      !closed &&
      failure === null &&
      engine !== null &&
      !engine.trainerless &&
      engine.phase === "erg-off" &&
      engine.pendingConfirmation === null &&
      engine.countdownEndsAtMs === null &&
      engine.content.ftpAssessmentProtocol === undefined &&
      engine.controlGranted &&
      engine.trainerConnected &&
      trainerReady() &&
      linkGeneration() === engine.connectionGeneration
    );
  }

  function diagnostic(event: RideDiagnostic["event"], results?: string): void {
    try {
      options.onDiagnostic?.({
        event,
        phase: engine?.phase ?? "idle",
        failure,
        ...(results !== undefined && { results }),
      });
    } catch {
      // A listener's trouble is its own.
    }
  }

  function reportBusy(): void {
    const busy = starting || busyTracked.size > 0;
    if (busy === reportedBusy) return;
    reportedBusy = busy;
    store.setRideStatus({ busy });
  }

  function track<T>(promise: Promise<T>, busy = false): Promise<void> {
    const settled = promise.then(
      () => undefined,
      () => undefined,
    );
    tracked.add(settled);
    if (busy) busyTracked.add(settled);
    reportBusy();
    void settled.then(() => {
      tracked.delete(settled);
      busyTracked.delete(settled);
      reportBusy();
    });
    return settled;
  }

  function reportFailure(kind: RideFailure | null): void {
    failure = kind;
    store.setRideStatus({ failure: kind });
  }

  // The gate the trainer commands ask at every turn.

  function gate(intent: TrainerIntentEffect, generation: number): boolean {
    if (closed || !trainerReady() || linkGeneration() !== generation) return false;
    if (engine === null || engine.connectionGeneration !== generation) return false;
    if (!engine.trainerConnected) return false;
    if (intent === RE_PAUSE) return rePauseApplies();
    const riding = !tearingDown && !stopRequested && !terminal() && failure !== "recording";
    switch (intent.intent) {
      case "stop":
      case "pause":
        return true;
      case "request-control":
        return rePauseApplies() || (riding && CONTROL_PHASES.has(engine.phase));
      case "start-resume":
      case "set-target-power":
        return riding && engine.phase === "riding" && engine.controlGranted;
    }
  }

  function onCommandOutcome(
    intent: TrainerIntentEffect,
    outcome: TrainerCommandOutcome,
    generation: number,
  ): void {
    if (intent.intent !== "stop" || !terminal()) return;
    if (outcome === "acknowledged") releaseNeeded = false;
    else if (outcome === "held" || outcome === "cancelled") release(generation);
  }

  /** The command for an engine intent: a target moved onto what this trainer can encode. */
  function commandFor(effect: TrainerIntentEffect): TrainerIntentEffect | null {
    if (effect.intent !== "set-target-power") return effect;
    const range = usablePowerRange(ble.capabilities()?.powerRange);
    if (range === null) return null;
    const watts = encodableTargetWatts(effect.targetWatts, range);
    return watts === effect.targetWatts ? effect : { ...effect, targetWatts: watts };
  }

  function sendTracked(intent: TrainerIntentEffect, generation: number, busy = false) {
    return track(
      commands.send(intent, generation).then((outcome) => {
        if (outcome === "failed") fail("trainer");
        return outcome;
      }),
      busy,
    );
  }

  // Applying transitions.

  function applyTransition(transition: EngineTransition, force: boolean): boolean {
    if (transition.rejection !== undefined || engine === null) return false;
    const previous = engine;
    const next = transition.state;
    engine = next;
    if (expectedTarget !== null && next.phase === "riding" && previous.phase !== "riding") {
      const quoted = expectedTarget;
      expectedTarget = null;
      if (landingTargetWatts(transition, previous) !== quoted) {
        engine = previous;
        applyTransition(cancelPendingReentry(previous, next.lastMonotonicMs), true);
        fail("target-changed");
        return false;
      }
    }
    const isTerminal = terminal();
    if (isTerminal && !isTerminalState(previous)) {
      releaseNeeded = !next.trainerless;
      lastReleaseGeneration = null;
    }
    const stops = transition.effects.some(
      (e) => e.kind === "trainerIntent" && (e.intent === "pause" || e.intent === "stop"),
    );
    if (stops || isTerminal) {
      commands.invalidate();
      expectedTarget = null;
    }
    if (journalStarted) writer.record(transition, wall(next.lastMonotonicMs), force, previous);
    store.batch(() => {
      store.apply(transition);
      store.setNow(next.lastMonotonicMs);
      if (isTerminal && finalization === null) store.setRideStatus({ persistence: "saving" });
    });
    roadStep();
    if (next.phase !== previous.phase) diagnostic("ride-state");
    for (const effect of transition.effects) {
      if (effect.kind !== "trainerIntent") continue;
      const command = commandFor(effect);
      if (command === null) fail("trainer");
      else sendTracked(command, next.connectionGeneration);
    }
    if (isTerminal && finalization === null) {
      const scheduled = Promise.resolve().then(finalize);
      finalization = scheduled;
      track(scheduled, true);
    }
    return true;
  }

  function applyEvent(event: EngineEvent, force: boolean): boolean {
    if (engine === null || closed) return false;
    return applyTransition(applyEngineEvent(engine, event), force);
  }

  function advance(): void {
    if (engine === null || engine.phase === "preflight" || engine.phase === "ending") return;
    if (terminal()) return;
    applyEvent({ kind: "advanceTo", monotonicMs: nowMs() }, false);
  }

  // Failures.

  function fail(kind: RideFailure): void {
    reportFailure(writer.failed() ? "recording" : kind);
    commands.invalidate();
    expectedTarget = null;
    if (engine !== null && !terminal()) {
      const at = nowMs();
      if (engine.trainerConnected && engine.controlGranted) {
        applyEvent(
          { kind: "trainerControlLost", generation: engine.connectionGeneration, monotonicMs: at },
          true,
        );
      } else if (engine.trainerless) {
        if (engine.phase === "manual-pause")
          applyTransition(cancelPendingReentry(engine, at), true);
        else applyEvent({ kind: "manualPause", monotonicMs: at }, true);
      }
    }
    diagnostic("ride-failure");
    track(stopAfterFailure());
  }

  function stopAfterFailure(): Promise<void> {
    const run = (stopChain ?? Promise.resolve()).then(async () => {
      try {
        if (engine === null || !engine.trainerConnected) return;
        const generation = engine.connectionGeneration;
        const outcome = await commands.send(STOP, generation);
        if (outcome === "failed" && engine !== null && engine.connectionGeneration === generation) {
          if (failure === null) reportFailure("trainer");
          await ble.disconnectTrainer();
        }
      } catch {
        reportFailure("trainer");
      }
    });
    stopChain = run;
    return run;
  }

  // Control.

  function ensureControl(): Promise<boolean> {
    if (engine === null) return Promise.resolve(false);
    if (engine.controlGranted) return Promise.resolve(true);
    const generation = engine.connectionGeneration;
    if (controlInFlight !== null && controlInFlight.generation === generation) {
      return controlInFlight.promise;
    }
    const promise = commands.send(REQUEST_CONTROL, generation).then((outcome) => {
      if (outcome !== "acknowledged") {
        if (outcome === "failed") fail("trainer");
        return false;
      }
      applyEvent({ kind: "trainerControlGranted", generation, monotonicMs: nowMs() }, true);
      return engine !== null && engine.connectionGeneration === generation && engine.controlGranted;
    });
    const record = { generation, promise };
    controlInFlight = record;
    track(promise, true);
    void promise.finally(() => {
      if (controlInFlight === record) controlInFlight = null;
    });
    return promise;
  }

  function release(generation: number): void {
    if (!releaseNeeded || lastReleaseGeneration === generation) return;
    if (ble.state().trainer !== "ready") return;
    lastReleaseGeneration = generation;
    track(
      releaseTrainer(ble).then((ok) => {
        if (ok) releaseNeeded = false;
      }),
    );
  }

  // The road grade with ERG off.

  function roadStep(): void {
    if (road === null || engine === null) return;
    const current = road;
    if (!roadAllowed() || engine.connectionGeneration !== current.generation) {
      road = null;
      if (engine.phase === "erg-off" && engine.pendingConfirmation === "erg-on") {
        const generation = engine.connectionGeneration;
        const wanted = () =>
          !closed &&
          !tearingDown &&
          engine !== null &&
          engine.phase === "erg-off" &&
          engine.connectionGeneration === generation;
        track(
          commands.road(0, false, wanted).then((outcome) => {
            if (outcome === "failed") fail("trainer");
          }),
        );
      }
      return;
    }
    const index = segmentIndexAt(engine, workoutTickOf(engine));
    const grade = current.grades[index];
    if (grade === undefined || grade === current.requested) return;
    const first = current.requested === null;
    current.requested = grade;
    const generation = current.generation;
    const wanted = () =>
      road === current && roadAllowed() && engine?.connectionGeneration === generation;
    track(
      commands.road(grade, first, wanted).then((outcome) => {
        if (outcome === "acknowledged") current.confirmed = grade;
        else if (outcome === "failed") {
          if (road === current) road = null;
          fail("trainer");
        }
      }),
    );
  }

  function segmentIndexAt(state: EngineState, tick: number): number {
    const segments = state.content.segments;
    for (let i = segments.length - 1; i >= 0; i -= 1) {
      if (tick >= segments[i]!.startTick) return i;
    }
    return 0;
  }

  function roadSupported(): boolean {
    return (
      ble.capabilities()?.feature?.targetSettingFeatures.indoorBikeSimulationParametersSupported ===
      true
    );
  }

  function enableRoad(contentHash: string, grades: readonly number[]): void {
    if (road !== null || engine === null || !roadAllowed() || !roadSupported()) return;
    if (contentHash !== engine.content.contentHash) return;
    if (!Array.isArray(grades) || grades.length !== engine.content.segments.length) return;
    const valid = grades.every(
      (g) =>
        typeof g === "number" &&
        Number.isFinite(g) &&
        g >= ROAD_GRADE_MIN_PERCENT &&
        g <= ROAD_GRADE_MAX_PERCENT,
    );
    if (!valid) return;
    road = {
      grades: Object.freeze([...grades]),
      generation: engine.connectionGeneration,
      requested: null,
      confirmed: null,
    };
    roadStep();
  }

  // The advance timer.

  function armTimer(): void {
    if (timer !== null || terminal()) return;
    timer = timers.setTimeout(onTick, ADVANCE_INTERVAL_MS);
  }

  function stopTimer(): void {
    if (timer === null) return;
    timers.clearTimeout(timer);
    timer = null;
  }

  function onTick(): void {
    timer = null;
    if (closed || tearingDown || engine === null || terminal()) return;
    advance();
    armTimer();
  }

  // Starting a ride.

  function linkOk(clearance: RideClearance): boolean {
    if (clearance.trainer === null) return true;
    return linkGeneration() === clearance.trainer.connectionGeneration && trainerReady();
  }

  function clearanceFits(clearance: RideClearance | null, content: RideContent): boolean {
    if (clearance === null || !linkOk(clearance)) return false;
    if (clearance.workoutVersionId !== content.workoutVersionId) return false;
    if (clearance.contentHash !== content.contentHash) return false;
    const age = options.wallNow() - clearance.clearedAtWallMs;
    if (!(age >= 0 && age <= CLEARANCE_MAX_AGE_MS)) return false;
    // A trainer whose range cannot carry a target offers no ERG control.
    if (clearance.trainer !== null) {
      return usablePowerRange(clearance.trainer.capabilities.powerRange) !== null;
    }
    return true;
  }

  async function runStart(content: RideContent): Promise<void> {
    if (finalization !== null) await finalization;
    if (tearingDown || stopRequested) return;
    const clearance = session.getClearance();
    if (clearance === null || !clearanceFits(clearance, content)) {
      reportFailure("preflight");
      return;
    }
    const trainer = clearance.trainer;
    failure = null;
    finalization = null;
    stopChain = null;
    rePausedGeneration = null;
    lastIntensityMs = -Infinity;
    writer = newWriter();
    journalStarted = false;
    recordingId = null;
    expectedTarget = null;
    road = null;
    engine = null;
    store.reset();
    reportedBusy = false;
    reportBusy();
    session.setClearance(null);
    anchor = { monotonic: nowMs(), wall: options.wallNow() };
    const stillOk = () => !tearingDown && !stopRequested && linkOk(clearance);
    try {
      const built = createInitialEngineState({
        content,
        ftpWatts: clearance.ftpWatts,
        assessment: clearance.assessment,
        trainerless: trainer === null,
        startedAtWallMs: anchor.wall,
        snapshotSchemaVersion: ENGINE_SNAPSHOT_SCHEMA_VERSION,
      });
      if (!built.ok || currentTargetWatts(built.value) !== clearance.firstTargetWatts) {
        reportFailure("preflight");
        return;
      }
      engine = built.value;
      store.setEngine(engine);
      const opened = await journal.start({
        workoutVersionId: clearance.workoutVersionId,
        ftpRecordId: clearance.ftpRecordId,
        contentHash: clearance.contentHash,
        ftpWatts: clearance.ftpWatts,
        assessment: clearance.assessment,
        startedAtWallMs: anchor.wall,
        deviceCapabilities: {
          powerRange: trainer?.capabilities.powerRange
            ? { ...trainer.capabilities.powerRange }
            : null,
        },
        initialState: engine,
      });
      if (!opened.ok) {
        reportFailure("recording");
        return;
      }
      journalStarted = true;
      recordingId = opened.value;
      if (!stillOk()) {
        if (failure === null) reportFailure("trainer");
        return;
      }
      if (trainer !== null) {
        applyEvent(
          {
            kind: "trainerConnected",
            generation: trainer.connectionGeneration,
            monotonicMs: nowMs(),
          },
          false,
        );
      }
      if (ble.state().heartRate === "ready") {
        applyEvent({ kind: "hrConnected", monotonicMs: nowMs() }, false);
      }
      await session.runtime.rideActive(options.notificationContent(trainer === null));
      if (trainer !== null) {
        await settleReleases(ble);
        if (!stillOk() || !(await ensureControl())) return;
      }
      if (!stillOk() || engine === null) return;
      applyTransition(startAfterPreflightCountdown(engine, nowMs()), true);
      armTimer();
      await commands.drain();
      await writer.flush();
    } catch {
      reportFailure("runtime");
    } finally {
      await rollBackUnstarted();
    }
  }

  /** A start that never left preflight leaves nothing behind. */
  async function rollBackUnstarted(): Promise<void> {
    if (engine === null) {
      // Refused before any engine existed: nothing was opened, only the cockpit may show a ride.
      if (failure === null) reportFailure("preflight");
      return;
    }
    if (engine.phase !== "preflight") return;
    commands.invalidate();
    try {
      await stopAfterFailure();
      await writer.flush();
      if (journalStarted && !writer.failed()) {
        const discarded = await journal.discard();
        if (discarded.ok) journalStarted = false;
        else failure = "recording";
      } else if (journalStarted) {
        failure = "recording";
      }
    } catch {
      failure = "recording";
    }
    engine = null;
    road = null;
    store.reset();
    store.setRideStatus({ failure: failure ?? "preflight" });
    failure = failure ?? "preflight";
    try {
      await session.runtime.rideEnded();
    } catch {
      reportFailure("runtime");
    }
  }

  function start(content: RideContent): Promise<void> {
    if (startPromise !== null) return startPromise;
    if (closed || tearingDown) return Promise.resolve();
    if (engine !== null && !terminal()) return Promise.resolve();
    if (terminal() && session.getClearance() === null) return Promise.resolve();
    starting = true;
    stopRequested = false;
    reportBusy();
    const run = runStart(content).catch(() => reportFailure("runtime"));
    const settledStart = run.finally(() => {
      starting = false;
      startPromise = null;
      reportBusy();
    });
    startPromise = settledStart;
    return settledStart;
  }

  function requestStopOfStart(): void {
    stopRequested = true;
    commands.invalidate();
  }

  // Finalization.

  async function finalize(): Promise<void> {
    stopTimer();
    store.setRideStatus({ persistence: "saving" });
    try {
      const healthy = await writer.flush();
      await commands.drain();
      if (stopChain !== null) await stopChain;
      const ended = engine;
      if (ended === null) return;
      if (ended.phase === "discarded") {
        const discarded = await journal.discard();
        if (!discarded.ok) throw new Error("discard failed");
        journalStarted = false;
        store.setRideStatus({ persistence: "discarded" });
        return;
      }
      if (!healthy || ended.outcome === null) throw new Error("recording unhealthy");
      const sealed = await journal.seal(ended.outcome, ended, wall(ended.lastMonotonicMs));
      if (!sealed.ok) throw new Error("seal failed");
      await results();
    } catch {
      failure = "recording";
      store.setRideStatus({ failure: "recording", persistence: "failed" });
    } finally {
      try {
        await session.runtime.rideEnded();
      } catch {
        reportFailure("runtime");
      }
    }
  }

  async function results(): Promise<void> {
    if (recordingId === null) {
      diagnostic("ride-results", "none");
      store.setRideStatus({ persistence: "discarded" });
      return;
    }
    let answer: Awaited<ReturnType<typeof finalizer.finalizePendingRide>>;
    try {
      answer = await finalizer.finalizePendingRide(recordingId);
    } catch {
      answer = { kind: "failed", reason: "io" };
    }
    diagnostic("ride-results", answer.kind === "failed" ? answer.reason : answer.kind);
    if (answer.kind === "finalized") {
      store.setRideStatus({ persistence: "finalized", rideId: answer.rideId });
    } else {
      store.setRideStatus({ persistence: "sealed" });
    }
  }

  // Intents.

  async function dispatch(intent: CockpitIntent): Promise<void> {
    if (engine === null || closed || tearingDown || terminal()) return;
    if (intent.kind === "start") return;
    if (starting && engine.phase === "preflight") {
      if (intent.kind === "requestEnd" || intent.kind === "discard") requestStopOfStart();
      return;
    }
    if (failure === "recording" && !ENDING_INTENTS.has(intent.kind)) return;
    if (intent.kind === "previewSeek") {
      store.previewSeek(intent.tick);
      return;
    }
    if (handling.has(intent.kind)) return;
    const at = options.now();
    if (intent.kind === "adjustIntensity") {
      if (at - lastIntensityMs < INTENSITY_DEBOUNCE_MS) return;
      lastIntensityMs = at;
    }
    handling.add(intent.kind);
    try {
      advance();
      if (intent.kind === "seekTo") {
        const preview = store.getSnapshot().seekPreview;
        if (preview === null || preview.tick !== intent.tick) return;
      }
      if (intent.kind === "requestResume" && engine.trainerConnected && !engine.controlGranted) {
        if (!(await ensureControl())) return;
      }
      if (engine === null || closed || tearingDown || terminal()) return;
      if (intent.kind === "confirmResume" || intent.kind === "confirmErgOn") {
        // A confirmation quotes the target the rider saw; one without a quote confirms nothing.
        const quoted = "expectedTargetWatts" in intent ? intent.expectedTargetWatts : null;
        if (quoted !== confirmationTargetWatts(engine)) {
          reportFailure("target-changed");
          return;
        }
        expectedTarget = quoted;
      }
      reportFailure(writer.failed() ? "recording" : null);
      const event = { ...intent, monotonicMs: nowMs() } as EngineEvent;
      const transition = applyEngineEvent(engine, event);
      if (transition.rejection !== undefined) {
        expectedTarget = null;
        return;
      }
      applyTransition(transition, true);
    } finally {
      handling.delete(intent.kind);
    }
    await commands.drain();
    await writer.flush();
  }

  // BLE events.

  function trainerLost(): void {
    if (engine === null) return;
    commands.invalidate();
    expectedTarget = null;
    applyEvent(
      { kind: "trainerLost", generation: engine.connectionGeneration, monotonicMs: nowMs() },
      true,
    );
  }

  function rePause(generation: number): Promise<void> {
    return (async () => {
      if (!(await ensureControl())) return;
      if (!rePauseApplies() || engine?.connectionGeneration !== generation) return;
      const outcome = await commands.send(RE_PAUSE, generation);
      if (outcome === "failed") fail("trainer");
    })();
  }

  function onBleEvent(event: BleSessionEvent): void {
    if (
      event.type === "connection" &&
      event.role === "trainer" &&
      event.status === "connected" &&
      terminal()
    ) {
      release(event.connectionGeneration);
    }
    if (engine === null || closed || tearingDown || terminal()) return;
    const trainerless = engine.trainerless;
    switch (event.type) {
      case "connection":
        if (event.role === "heart-rate") {
          const kind = event.status === "connected" ? "hrConnected" : "hrLost";
          applyEvent({ kind, monotonicMs: nowMs() }, false);
          return;
        }
        if (trainerless) return;
        if (event.status === "connected") {
          const g = event.connectionGeneration;
          if (g < engine.connectionGeneration) return;
          if (g === engine.connectionGeneration && engine.trainerConnected) return;
          commands.invalidate();
          expectedTarget = null;
          applyEvent({ kind: "trainerConnected", generation: g, monotonicMs: nowMs() }, true);
          if (rePauseApplies() && rePausedGeneration !== g) {
            rePausedGeneration = g;
            track(rePause(g));
          }
          return;
        }
        if (event.status === "reconnect-attempt") return;
        if (event.connectionGeneration === engine.connectionGeneration) trainerLost();
        return;
      case "trainer-status": {
        if (trainerless || event.connectionGeneration !== engine.connectionGeneration) return;
        if (!TRAINER_TROUBLE.has(event.value.kind)) return;
        if (!engine.controlGranted && (failure !== null || stopRequested)) return;
        if (starting && engine.phase === "preflight") requestStopOfStart();
        fail("trainer");
        return;
      }
      case "trainer-telemetry": {
        if (trainerless || event.connectionGeneration !== engine.connectionGeneration) return;
        advance();
        const reading = trainerReadingOf(event.value);
        const sample = {
          receiptMonotonicMs: event.receiptMonotonicMs,
          connectionGeneration: event.connectionGeneration,
          ...reading,
        };
        applyEvent({ kind: "trainerSample", monotonicMs: nowMs(), ...sample }, false);
        store.ingestTelemetry(sample);
        return;
      }
      case "heart-rate-telemetry": {
        const sample = {
          receiptMonotonicMs: event.receiptMonotonicMs,
          heartRateBpm: event.value.heartRateBpm,
        };
        applyEvent({ kind: "hrSample", monotonicMs: nowMs(), ...sample }, false);
        store.ingestTelemetry(sample);
        return;
      }
      case "state": {
        const state = event.state;
        if (state.adapter === "powered-on" && state.trainer === "ready") return;
        if (!trainerless && engine.trainerConnected) trainerLost();
        return;
      }
      default:
        return;
    }
  }

  function onBleEventSafely(event: BleSessionEvent): void {
    try {
      onBleEvent(event);
    } catch {
      fail("runtime");
    }
  }

  const unsubscribe = ble.subscribe(onBleEventSafely);

  // Other operations.

  function stopFromNotification(): void {
    if (starting && (engine === null || engine.phase === "preflight")) {
      requestStopOfStart();
      return;
    }
    if (engine === null || terminal() || closed) return;
    commands.invalidate();
    advance();
    applyEvent({ kind: "requestEnd", monotonicMs: nowMs() }, true);
    if (engine !== null && engine.phase === "ending") {
      const event: EngineEvent =
        engine.activeWorkoutSeconds > 0
          ? { kind: "endChoice", choice: "save-ended-early", monotonicMs: nowMs() }
          : { kind: "endChoice", choice: "discard", monotonicMs: nowMs() };
      applyEvent(event, true);
    }
  }

  async function retryResults(): Promise<void> {
    if (store.getSnapshot().rideStatus.persistence !== "sealed") return;
    store.setRideStatus({ persistence: "saving" });
    const run = results();
    track(run, true);
    await run;
  }

  async function settled(): Promise<void> {
    if (startPromise !== null) await startPromise;
    while (tracked.size > 0) await Promise.all([...tracked]);
    await commands.drain();
    await writer.flush();
    if (finalization !== null) await finalization;
    while (tracked.size > 0) await Promise.all([...tracked]);
  }

  async function teardown(): Promise<void> {
    if (closed) return;
    tearingDown = true;
    stopRequested = true;
    stopTimer();
    commands.invalidate();
    if (startPromise !== null) await startPromise;
    if (engine !== null && !terminal()) {
      advance();
      applyEvent({ kind: "manualPause", monotonicMs: nowMs() }, true);
      track(stopAfterFailure());
    }
    await settled();
    closed = true;
    unsubscribe();
  }

  return {
    start,
    dispatch: (intent) => dispatch(intent).catch(() => fail("runtime")),
    roadSupported,
    enableRoad,
    roadGrade: () => road?.confirmed ?? null,
    engine: () => engine,
    isActive: () =>
      starting ||
      (engine !== null && !terminal()) ||
      (terminal() && store.getSnapshot().rideStatus.persistence === "saving"),
    stopFromNotification,
    retryResults,
    settled,
    teardown,
  };
}
