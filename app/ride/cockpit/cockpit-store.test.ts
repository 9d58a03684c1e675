import { describe, expect, it, vi } from "vitest";
import {
  createRideMetricsAccumulator,
  type EngineState,
  type MetricsSampleEffect,
} from "../../../domain/engine";
import { apply, freshState, ridingState, stateInPhase } from "../../../domain/engine/fixtures";
import { createCockpitStore, getCockpitStore, INITIAL_RIDE_STATUS } from "./cockpit-store";
import type { CockpitSnapshot } from "./cockpit-types";
import { TRACE_SECONDS } from "./constants";
import { canShowRideStart, rideBlocksNavigation, rideHidesTabBar } from "./ride-predicates";
import { driveRide } from "./testing/ride-driver";

function listening() {
  const store = createCockpitStore();
  const heard = vi.fn();
  store.subscribe(heard);
  return { store, heard };
}

/** A ride of `seconds` seconds at power 100 + second. */
function rodeWithRisingPower(seconds: number) {
  const store = createCockpitStore();
  const driver = driveRide(store, ridingState());
  for (let k = 0; k < seconds; k++) driver.pedal(1000 + 1000 * k, 1, { powerWatts: 100 + k });
  return { store, driver };
}

const metricsOf = (samples: readonly MetricsSampleEffect[]) => {
  const accumulator = createRideMetricsAccumulator();
  for (const { kind: _, ...readings } of samples) accumulator.addActiveSecond(readings);
  return accumulator.snapshot();
};

const plainMetrics = (snapshot: CockpitSnapshot) => {
  const m = snapshot.metrics!;
  return {
    activeSeconds: m.activeSeconds,
    average: m.averagePowerWatts,
    np: m.normalizedPowerWatts,
    max: m.maxPowerWatts,
    kj: m.kilojoules,
    tss: m.tss(200),
  };
};

describe("trace and actual power", () => {
  it("keeps the newest 60 journalled seconds: the 61st pushes out the oldest", () => {
    const { store } = rodeWithRisingPower(61);
    const { trace, actualByTick } = store.getSnapshot();
    expect(trace).toHaveLength(TRACE_SECONDS);
    expect(trace[0]).toEqual({ powerWatts: 101, targetWatts: 100 });
    expect(trace[59]!.powerWatts).toBe(160);
    expect(actualByTick).toHaveLength(61);
    expect(actualByTick[0]).toBe(100);
  });

  it("a rewind removes as many trace entries and metrics samples as it takes back, and refills nothing", () => {
    const { store, driver } = rodeWithRisingPower(70);
    const before = store.getSnapshot();
    // 70 ridden; rewinding goes back to the ramp's start at tick 60.
    driver.event({ kind: "rewindInterval", monotonicMs: 71_000 });
    const after = store.getSnapshot();
    expect(driver.state().activeWorkoutSeconds).toBe(60);
    expect(after.trace).toEqual(before.trace.slice(0, 50));
    expect(after.actualByTick).toHaveLength(60);
    expect(after.actualVersion).toBe(before.actualVersion + 1);
    expect(after.actualByTick[59]).toBe(159);
    const kept = driver
      .effects()
      .filter((effect): effect is MetricsSampleEffect => effect.kind === "metricsSample")
      .slice(0, 60);
    expect(plainMetrics(after)).toEqual(plainMetrics({ ...after, metrics: metricsOf(kept) }));
    expect(after.metrics!.activeSeconds).toBe(60);
  });

  it("a rewind further back than the trace reaches empties it", () => {
    const { store, driver } = rodeWithRisingPower(20);
    driver.event({ kind: "seekTo", tick: 5, monotonicMs: 21_000 });
    const { trace, actualByTick, metrics } = store.getSnapshot();
    expect(trace.map((entry) => entry.powerWatts)).toEqual([100, 101, 102, 103, 104]);
    expect(actualByTick).toEqual([100, 101, 102, 103, 104]);
    expect(metrics!.activeSeconds).toBe(5);
  });

  it("a second ridden without power is recorded as null in both lists", () => {
    const store = createCockpitStore();
    const driver = driveRide(store, ridingState());
    driver.pedal(1000, 2, { cadenceRpm: 80 });
    expect(store.getSnapshot().actualByTick).toEqual([null, null]);
    expect(store.getSnapshot().trace).toEqual([
      { powerWatts: null, targetWatts: 100 },
      { powerWatts: null, targetWatts: 100 },
    ]);
  });

  it("a forward skip pads the actual-power list with nulls up to the next sample", () => {
    const { store, driver } = rodeWithRisingPower(3);
    driver.event({ kind: "skipInterval", monotonicMs: 4000 });
    driver.pedal(4000, 1, { powerWatts: 300 });
    const { actualByTick } = store.getSnapshot();
    expect(actualByTick).toHaveLength(61);
    expect(actualByTick.slice(0, 3)).toEqual([100, 101, 102]);
    expect(actualByTick.slice(3, 60).every((value) => value === null)).toBe(true);
    expect(actualByTick[60]).toBe(300);
  });

  it("the actual-power list is the same array between snapshots, grown in place", () => {
    const { store, driver } = rodeWithRisingPower(2);
    const first = store.getSnapshot();
    driver.pedal(3000, 1);
    const second = store.getSnapshot();
    expect(second).not.toBe(first);
    expect(second.actualByTick).toBe(first.actualByTick);
    expect(second.actualVersion).toBeGreaterThan(first.actualVersion);
  });
});

describe("telemetry", () => {
  const sample = (receiptMonotonicMs: number, extra: object = {}) => ({
    connectionGeneration: 1,
    receiptMonotonicMs,
    powerWatts: 200,
    ...extra,
  });

  it.each<[string, EngineState | null, number]>([
    ["no engine", null, 1],
    ["an older connection generation", ridingState(), 0],
    ["a newer connection generation", ridingState(), 2],
    [
      "a trainer the engine reports lost",
      apply(ridingState(), { kind: "trainerLost", monotonicMs: 5000, generation: 1 }).state,
      1,
    ],
    ["a trainerless ride", ridingState({ trainerless: true }), 0],
  ])("a trainer sample with %s changes nothing and notifies nobody", (_, engine, generation) => {
    const { store, heard } = listening();
    if (engine !== null) store.setEngine(engine);
    const lost = engine?.phase === "reconnecting" ? { ...engine, trainerConnected: false } : engine;
    if (lost !== engine) store.setEngine(lost);
    const before = store.getSnapshot();
    heard.mockClear();
    store.ingestTelemetry(sample(5000, { connectionGeneration: generation }));
    expect(heard).not.toHaveBeenCalled();
    expect(store.getSnapshot()).toBe(before);
  });

  it("the ring drops receipts at or before the newest receipt minus 3000 ms", () => {
    const store = createCockpitStore();
    store.setEngine(ridingState());
    for (const at of [0, 1000, 2000]) store.ingestTelemetry(sample(at));
    expect(store.getSnapshot().ring.map((entry) => entry.receiptMonotonicMs)).toEqual([
      0, 1000, 2000,
    ]);
    store.ingestTelemetry(sample(3000, { cadenceRpm: 85 }));
    expect(store.getSnapshot().ring).toEqual([
      { connectionGeneration: 1, powerWatts: 200, receiptMonotonicMs: 1000 },
      { connectionGeneration: 1, powerWatts: 200, receiptMonotonicMs: 2000 },
      { connectionGeneration: 1, powerWatts: 200, receiptMonotonicMs: 3000, cadenceRpm: 85 },
    ]);
  });

  it("a trainer sample without power only notifies", () => {
    const { store, heard } = listening();
    store.setEngine(ridingState());
    const before = store.getSnapshot();
    heard.mockClear();
    store.ingestTelemetry({ connectionGeneration: 1, receiptMonotonicMs: 10, cadenceRpm: 90 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot().ring).toEqual([]);
    expect(store.getSnapshot()).toBe(before);
  });

  it("a heart-rate sample is stored whatever the engine says", () => {
    const { store, heard } = listening();
    store.ingestTelemetry({ receiptMonotonicMs: 700, heartRateBpm: 131 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot()).toMatchObject({ hr: 131, hrReceiptMonotonicMs: 700 });
  });
});

describe("engine changes (ring and heart rate follow the engine)", () => {
  const riding = ridingState();
  const withStrap = { ...riding, hrConnected: true };
  it.each<[string, EngineState | null, boolean, boolean]>([
    ["the same connection", withStrap, true, true],
    ["no engine", null, false, false],
    ["the trainer lost", { ...withStrap, trainerConnected: false }, false, true],
    ["a new connection generation", { ...withStrap, connectionGeneration: 2 }, false, true],
    ["the strap lost", { ...withStrap, hrConnected: false }, true, false],
  ])("%s: ring kept %s, heart rate kept %s", (_, next, ringKept, hrKept) => {
    const store = createCockpitStore();
    store.setEngine(withStrap);
    store.ingestTelemetry({ connectionGeneration: 1, receiptMonotonicMs: 1, powerWatts: 90 });
    store.ingestTelemetry({ receiptMonotonicMs: 1, heartRateBpm: 120 });
    store.setEngine(next);
    expect(store.getSnapshot().ring.length > 0).toBe(ringKept);
    expect(store.getSnapshot().hr !== null).toBe(hrKept);
    expect(store.getSnapshot().hrReceiptMonotonicMs !== null).toBe(hrKept);
  });

  it("metrics exist exactly while an engine is set, and survive a new engine state", () => {
    const { store, driver } = rodeWithRisingPower(3);
    const metrics = store.getSnapshot().metrics;
    expect(metrics!.activeSeconds).toBe(3);
    store.setEngine(driver.state());
    expect(store.getSnapshot().metrics).toBe(metrics);
    store.setEngine(null);
    expect(store.getSnapshot().metrics).toBeNull();
    store.setEngine(driver.state());
    expect(store.getSnapshot().metrics!.activeSeconds).toBe(0);
  });
});

describe("seek preview", () => {
  function previewing(tick: number) {
    const { store, driver } = rodeWithRisingPower(10);
    store.setNow(11_000);
    store.previewSeek(tick);
    return { store, driver };
  }

  it("is made at store now and points back when the tick lies before the position", () => {
    const { store } = previewing(3);
    expect(store.getSnapshot().seekPreview).toEqual({ tick: 3, atMs: 11_000, back: true });
    store.previewSeek(60);
    expect(store.getSnapshot().seekPreview).toEqual({ tick: 60, atMs: 11_000, back: false });
    store.previewSeek(null);
    expect(store.getSnapshot().seekPreview).toBeNull();
  });

  it("without an engine there is no preview", () => {
    const store = createCockpitStore();
    store.previewSeek(4);
    expect(store.getSnapshot().seekPreview).toBeNull();
  });

  it.each([
    [9999, true],
    [10_000, false],
  ])("%i ms after it was made it is kept: %s", (age, kept) => {
    const { store } = previewing(3);
    store.setNow(11_000 + age);
    expect(store.getSnapshot().seekPreview !== null).toBe(kept);
  });

  it.each<[string, number, (driver: ReturnType<typeof driveRide>) => void, boolean]>([
    ["a second ridden", 3, (d) => d.pedal(11_000, 1), true],
    [
      "the engine's jump",
      3,
      (d) => d.event({ kind: "seekTo", tick: 3, monotonicMs: 11_000 }),
      false,
    ],
    ["a phase change", 3, (d) => d.event({ kind: "manualPause", monotonicMs: 11_000 }), false],
    ["a forward target not yet reached", 12, (d) => d.pedal(11_000, 1), true],
    ["a forward target reached", 11, (d) => d.pedal(11_000, 1), false],
  ])("after %s it is kept: %s", (_, tick, act, kept) => {
    const { store, driver } = previewing(tick);
    act(driver);
    expect(store.getSnapshot().seekPreview !== null).toBe(kept);
  });

  it("an engine applied with no engine before drops the preview", () => {
    const { store, driver } = previewing(3);
    store.setEngine(null);
    store.setEngine(driver.state());
    store.previewSeek(3);
    expect(store.getSnapshot().seekPreview).not.toBeNull();
    const fresh = createCockpitStore();
    fresh.apply({ state: driver.state(), effects: [] });
    expect(fresh.getSnapshot().seekPreview).toBeNull();
  });
});

describe("notification and batches", () => {
  it("every write notifies once, in subscription order", () => {
    const store = createCockpitStore();
    const order: string[] = [];
    store.subscribe(() => order.push("a"));
    const stop = store.subscribe(() => order.push("b"));
    store.setNow(5);
    store.setRideStatus({ busy: true });
    store.previewSeek(null);
    store.setEngine(null);
    store.reset();
    store.ingestTelemetry({ receiptMonotonicMs: 1, heartRateBpm: 100 });
    store.apply({ state: ridingState(), effects: [] });
    expect(order).toEqual(Array.from({ length: 7 }, () => ["a", "b"]).flat());
    stop();
    store.setNow(6);
    expect(order).toHaveLength(15);
    expect(order.at(-1)).toBe("a");
  });

  it("nested batches notify once, at the outermost end, and the snapshot is current inside", () => {
    const { store, heard } = listening();
    store.batch(() => {
      store.setNow(1);
      store.batch(() => store.setRideStatus({ busy: true }));
      expect(heard).not.toHaveBeenCalled();
      expect(store.getSnapshot()).toMatchObject({ nowMonotonicMs: 1, rideStatus: { busy: true } });
    });
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("a batch that changes nothing notifies nobody", () => {
    const { store, heard } = listening();
    store.batch(() => {});
    expect(heard).not.toHaveBeenCalled();
  });

  it("a throwing batch restores the depth and still tells of its changes", () => {
    const { store, heard } = listening();
    expect(() =>
      store.batch(() => {
        store.setNow(3);
        throw new Error("boom");
      }),
    ).toThrow("boom");
    expect(heard).toHaveBeenCalledTimes(1);
    store.setNow(4);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("a listener that writes is notified again", () => {
    const store = createCockpitStore();
    let calls = 0;
    store.subscribe(() => {
      calls += 1;
      if (calls === 1) store.setNow(9);
    });
    store.setNow(1);
    expect(calls).toBe(2);
    expect(store.getSnapshot().nowMonotonicMs).toBe(9);
  });

  it("the snapshot is the same object between changes and frozen", () => {
    const store = createCockpitStore();
    const first = store.getSnapshot();
    expect(store.getSnapshot()).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);
    store.setNow(1);
    expect(store.getSnapshot()).not.toBe(first);
  });
});

describe("ride status and reset", () => {
  it("the application's store is one store for the process", () => {
    expect(getCockpitStore()).toBe(getCockpitStore());
    expect(getCockpitStore().getSnapshot().engine).toBeNull();
  });

  it("replaces only the given fields, frozen", () => {
    const store = createCockpitStore();
    store.setRideStatus({ persistence: "saving" });
    store.setRideStatus({ failure: "trainer" });
    const status = store.getSnapshot().rideStatus;
    expect(status).toEqual({
      busy: false,
      failure: "trainer",
      persistence: "saving",
      rideId: null,
    });
    expect(Object.isFrozen(status)).toBe(true);
  });

  it("reset puts every field back and notifies", () => {
    const { store, driver } = rodeWithRisingPower(4);
    store.ingestTelemetry({ receiptMonotonicMs: 1, heartRateBpm: 100 });
    store.previewSeek(1);
    store.setRideStatus({ failure: "runtime", busy: true });
    const heard = vi.fn();
    store.subscribe(heard);
    const old = store.getSnapshot();
    store.reset();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot()).toEqual({
      engine: null,
      actualByTick: [],
      actualVersion: 0,
      trace: [],
      seekPreview: null,
      ring: [],
      hr: null,
      hrReceiptMonotonicMs: null,
      metrics: null,
      nowMonotonicMs: 0,
      rideStatus: INITIAL_RIDE_STATUS,
    });
    // Readers of the old snapshot keep their list.
    expect(old.actualByTick).toHaveLength(4);
    expect(driver.state().activeWorkoutSeconds).toBe(4);
  });
});

describe("predicates", () => {
  const status = (patch: Partial<CockpitSnapshot["rideStatus"]>) => ({
    ...INITIAL_RIDE_STATUS,
    ...patch,
  });
  const snapshotOf = (
    engine: EngineState | null,
    patch: Partial<CockpitSnapshot["rideStatus"]> = {},
  ): CockpitSnapshot => ({
    ...createCockpitStore().getSnapshot(),
    engine,
    rideStatus: status(patch),
  });

  it.each<[string, CockpitSnapshot, boolean, boolean, boolean]>([
    ["idle, no engine", snapshotOf(null), false, false, true],
    ["busy, no engine", snapshotOf(null, { busy: true }), true, false, false],
    ["saving, no engine", snapshotOf(null, { persistence: "saving" }), true, false, false],
    ["a failure, no engine", snapshotOf(null, { failure: "preflight" }), false, false, false],
    ["a ride id, no engine", snapshotOf(null, { rideId: "r" }), false, false, false],
    ["sealed, no engine", snapshotOf(null, { persistence: "sealed" }), false, false, false],
    ["preflight", snapshotOf(freshState()), true, true, false],
    ["riding", snapshotOf(stateInPhase("riding")), true, true, false],
    ["ending", snapshotOf(stateInPhase("ending")), true, true, false],
    ["finalized", snapshotOf(stateInPhase("finalized")), false, false, false],
    ["discarded", snapshotOf(stateInPhase("discarded")), false, false, false],
    [
      "finalized while saving",
      snapshotOf(stateInPhase("finalized"), { persistence: "saving" }),
      true,
      true,
      false,
    ],
    [
      "finalized and busy",
      snapshotOf(stateInPhase("finalized"), { busy: true }),
      false,
      false,
      false,
    ],
  ])("%s: blocks %s, hides tabs %s, ride start %s", (_, snapshot, blocks, hides, start) => {
    expect(rideBlocksNavigation(snapshot)).toBe(blocks);
    expect(rideHidesTabBar(snapshot)).toBe(hides);
    expect(canShowRideStart(snapshot)).toBe(start);
  });
});
