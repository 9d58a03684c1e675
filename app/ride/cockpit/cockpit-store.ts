// The process-wide cockpit store: the read side of a ride. The ride controller writes it; the ride
// screen, the voice coach, the navigation shell and the close guard read it.
//
// Three rules keep it consistent with the engine:
//   S1 (engine change)  the trainer ring empties when the trainer is gone or its connection
//                       generation changed; heart rate clears when the strap is gone.
//   S2 (apply)          a rewind of n active seconds drops the newest n metrics samples (the
//                       metrics are rebuilt from the rest) and the newest n trace entries; the
//                       actual-power list is cut back to the new tick. Then the transition's
//                       samples are added.
//   S3 (telemetry)      a trainer sample counts only for the engine's live connection; the ring
//                       keeps the last 3000 ms of receipts.
// Every write makes a new frozen snapshot (built when next read) and notifies, except a trainer
// sample that is dropped.
import {
  createRideMetricsAccumulator,
  workoutTickOf,
  type ActiveSecondReadings,
  type EngineState,
  type EngineTransition,
  type RideMetricsAccumulator,
  type RideMetricsSnapshot,
} from "../../../domain/engine";
import { LIVE_WINDOW_MS, SEEK_CONFIRM_WINDOW_MS, TRACE_SECONDS } from "./constants";
import type {
  CockpitSnapshot,
  CockpitTelemetry,
  RideStatus,
  RingEntry,
  SeekPreview,
  TraceEntry,
} from "./cockpit-types";

export interface CockpitStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): CockpitSnapshot;
  /** Listeners hear once, when the outermost batch ends and something changed. */
  batch(fn: () => void): void;
  reset(): void;
  setEngine(state: EngineState | null): void;
  apply(result: Pick<EngineTransition, "state" | "effects">): void;
  ingestTelemetry(sample: CockpitTelemetry): void;
  setNow(ms: number): void;
  previewSeek(tick: number | null): void;
  setRideStatus(partial: Partial<RideStatus>): void;
}

export const INITIAL_RIDE_STATUS: RideStatus = Object.freeze({
  busy: false,
  failure: null,
  persistence: "idle",
  rideId: null,
});

const NO_ENTRIES: readonly never[] = Object.freeze([]);

export function createCockpitStore(): CockpitStore {
  let engine: EngineState | null = null;
  let actualByTick: (number | null)[] = [];
  let actualVersion = 0;
  let trace: readonly TraceEntry[] = NO_ENTRIES;
  let seekPreview: SeekPreview | null = null;
  let ring: readonly RingEntry[] = NO_ENTRIES;
  let hr: number | null = null;
  let hrReceiptMonotonicMs: number | null = null;
  let accumulator: RideMetricsAccumulator | null = null;
  let metrics: RideMetricsSnapshot | null = null;
  let metricsSamples: ActiveSecondReadings[] = [];
  let nowMonotonicMs = 0;
  let rideStatus: RideStatus = INITIAL_RIDE_STATUS;

  const listeners = new Set<() => void>();
  let batchDepth = 0;
  let changedInBatch = false;
  let snapshot = build();
  // Rebuilt on the first read after a change, so a batch of writes builds it once.
  let stale = false;

  function build(): CockpitSnapshot {
    return Object.freeze({
      engine,
      actualByTick,
      actualVersion,
      trace,
      seekPreview,
      ring,
      hr,
      hrReceiptMonotonicMs,
      metrics,
      nowMonotonicMs,
      rideStatus,
    });
  }

  function notifyListeners(): void {
    for (const listener of [...listeners]) listener();
  }

  function changed(): void {
    stale = true;
    if (batchDepth > 0) changedInBatch = true;
    else notifyListeners();
  }

  /** Rule S1. */
  function changeEngine(next: EngineState | null): void {
    const generationChanged =
      engine !== null && next !== null && engine.connectionGeneration !== next.connectionGeneration;
    if (next === null || !next.trainerConnected || generationChanged) ring = NO_ENTRIES;
    if (next === null || !next.hrConnected) {
      hr = null;
      hrReceiptMonotonicMs = null;
    }
    engine = next;
  }

  function startMetrics(): void {
    accumulator = createRideMetricsAccumulator();
    for (const sample of metricsSamples) accumulator.addActiveSecond(sample);
    metrics = accumulator.snapshot();
  }

  function setEngine(state: EngineState | null): void {
    changeEngine(state);
    if (state === null) {
      accumulator = null;
      metrics = null;
      // A later engine starts its metrics afresh, so a rebuild must not bring these back.
      metricsSamples = [];
    } else if (accumulator === null) {
      startMetrics();
    }
    changed();
  }

  /** Rule S2. */
  function apply({ state, effects }: Pick<EngineTransition, "state" | "effects">): void {
    const previous = engine;
    const rewind = (previous?.activeWorkoutSeconds ?? 0) - state.activeWorkoutSeconds;
    const tick = workoutTickOf(state);
    if (seekPreview !== null) {
      const jumped = effects.some(
        (effect) => effect.kind === "journalEvent" && effect.event === "jumped",
      );
      const reachedForward = !seekPreview.back && tick >= seekPreview.tick;
      if (jumped || previous === null || previous.phase !== state.phase || reachedForward) {
        seekPreview = null;
      }
    }
    changeEngine(state);
    if (accumulator === null) startMetrics();
    if (rewind > 0) {
      metricsSamples = metricsSamples.slice(0, Math.max(0, metricsSamples.length - rewind));
      startMetrics();
      trace = Object.freeze(trace.slice(0, Math.max(0, trace.length - rewind)));
    }
    if (actualByTick.length > tick) {
      actualByTick.length = tick;
      actualVersion += 1;
    }
    let metricsChanged = false;
    let nextTrace: TraceEntry[] | null = null;
    for (const effect of effects) {
      if (effect.kind === "metricsSample") {
        const sample: ActiveSecondReadings = {
          ...(effect.powerWatts !== undefined && { powerWatts: effect.powerWatts }),
          ...(effect.cadenceRpm !== undefined && { cadenceRpm: effect.cadenceRpm }),
          ...(effect.heartRateBpm !== undefined && { heartRateBpm: effect.heartRateBpm }),
        };
        metricsSamples.push(sample);
        accumulator!.addActiveSecond(sample);
        metricsChanged = true;
      } else if (effect.kind === "journalSample") {
        while (actualByTick.length < effect.workoutTick) actualByTick.push(null);
        actualByTick[effect.workoutTick] = effect.powerWatts ?? null;
        actualVersion += 1;
        nextTrace ??= [...trace];
        nextTrace.push(
          Object.freeze({ powerWatts: effect.powerWatts ?? null, targetWatts: effect.targetWatts }),
        );
      }
    }
    if (metricsChanged) metrics = accumulator!.snapshot();
    if (nextTrace !== null) {
      if (nextTrace.length > TRACE_SECONDS) nextTrace.splice(0, nextTrace.length - TRACE_SECONDS);
      trace = Object.freeze(nextTrace);
    }
    changed();
  }

  /** Rule S3. */
  function ingestTelemetry(sample: CockpitTelemetry): void {
    if (!("connectionGeneration" in sample)) {
      hr = sample.heartRateBpm;
      hrReceiptMonotonicMs = sample.receiptMonotonicMs;
      changed();
      return;
    }
    if (
      engine === null ||
      !engine.trainerConnected ||
      engine.connectionGeneration !== sample.connectionGeneration
    ) {
      return;
    }
    if (sample.powerWatts === undefined) {
      if (batchDepth > 0) changedInBatch = true;
      else notifyListeners();
      return;
    }
    // The new entry is never at or before its own cut-off, so trimming the front stops before it.
    const cutOff = sample.receiptMonotonicMs - LIVE_WINDOW_MS;
    let first = 0;
    while (first < ring.length && ring[first]!.receiptMonotonicMs <= cutOff) first += 1;
    const next = ring.slice(first);
    next.push(
      Object.freeze({
        connectionGeneration: sample.connectionGeneration,
        powerWatts: sample.powerWatts,
        receiptMonotonicMs: sample.receiptMonotonicMs,
        ...(sample.cadenceRpm !== undefined && { cadenceRpm: sample.cadenceRpm }),
      }),
    );
    ring = Object.freeze(next);
    changed();
  }

  function setNow(ms: number): void {
    nowMonotonicMs = ms;
    if (seekPreview !== null && ms - seekPreview.atMs >= SEEK_CONFIRM_WINDOW_MS) seekPreview = null;
    changed();
  }

  function previewSeek(tick: number | null): void {
    seekPreview =
      tick === null || engine === null
        ? null
        : Object.freeze({ tick, atMs: nowMonotonicMs, back: tick < workoutTickOf(engine) });
    changed();
  }

  function setRideStatus(partial: Partial<RideStatus>): void {
    rideStatus = Object.freeze({ ...rideStatus, ...partial });
    changed();
  }

  function reset(): void {
    engine = null;
    // A fresh list: readers of the old snapshot keep what they had.
    actualByTick = [];
    actualVersion = 0;
    trace = NO_ENTRIES;
    seekPreview = null;
    ring = NO_ENTRIES;
    hr = null;
    hrReceiptMonotonicMs = null;
    accumulator = null;
    metrics = null;
    metricsSamples = [];
    nowMonotonicMs = 0;
    rideStatus = INITIAL_RIDE_STATUS;
    changed();
  }

  function batch(fn: () => void): void {
    batchDepth += 1;
    try {
      fn();
    } finally {
      batchDepth -= 1;
      if (batchDepth === 0 && changedInBatch) {
        changedInBatch = false;
        notifyListeners();
      }
    }
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    getSnapshot() {
      if (stale) {
        snapshot = build();
        stale = false;
      }
      return snapshot;
    },
    batch,
    reset,
    setEngine,
    apply,
    ingestTelemetry,
    setNow,
    previewSeek,
    setRideStatus,
  };
}

const cockpitStore = createCockpitStore();

/** The one store the application uses. */
export function getCockpitStore(): CockpitStore {
  return cockpitStore;
}
