import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BATTERY_LEVEL_UUID,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  HEART_RATE_MEASUREMENT_UUID,
  INDOOR_BIKE_DATA_UUID,
  SUPPORTED_POWER_RANGE_UUID,
  type RememberedDevicePort,
} from "./index";
import { FakeTransport } from "./testing/fake-transport";
import { flush, OTHER_TRAINER, readyTrainer, setup, STRAP, TRAINER } from "./testing/session-setup";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function memoryStorage(fail = false) {
  const saved: unknown[] = [];
  const port: RememberedDevicePort = {
    load: async () => undefined,
    save: async (scope, trainer) => {
      if (fail) throw new Error("Device choice could not be saved.");
      saved.push([scope, trainer]);
    },
    clear: async () => {},
  };
  return { port, saved };
}

describe("trainer connect", () => {
  it("runs the sequence and reports in order", async () => {
    const { session, t, trail, ofType } = setup();
    await session.connectTrainer(TRAINER, "local");
    expect(trail()).toEqual([
      "state:connecting/idle",
      "state:discovering/idle",
      "trainer-capabilities",
      "state:ready/idle",
      "trainer:connected",
    ]);
    expect(ofType("connection")[0]!.connectionGeneration).toBe(1);
    expect(t.ops().map((c) => c.op)).toEqual([
      "stopScan",
      "connect",
      "discoverAll",
      "read",
      "read",
      "read",
    ]);
    const caps = session.capabilities()!;
    expect(caps.powerRange).toEqual({
      minimumWatts: 0,
      maximumWatts: 2000,
      minimumIncrementWatts: 1,
    });
    expect(caps.batteryPercent).toBe(80);
    expect(caps.feature?.targetSettingFeatures.powerTargetSettingSupported).toBe(true);
    expect(caps.startBlockedReason).toBeUndefined();
  });

  it.each([
    [
      "feature read fails",
      { [FITNESS_MACHINE_FEATURE_UUID]: new Error("x") },
      [],
      "fitness-machine-feature-unavailable",
    ],
    [
      "feature of 7 bytes",
      { [FITNESS_MACHINE_FEATURE_UUID]: [0, 0, 0, 0, 0, 0, 0] },
      [],
      "fitness-machine-feature-unavailable",
    ],
    [
      "no power target",
      { [FITNESS_MACHINE_FEATURE_UUID]: [0, 0, 0, 0, 0, 0x20, 0, 0] },
      [],
      "target-power-unsupported",
    ],
    [
      "range fails",
      { [SUPPORTED_POWER_RANGE_UUID]: [0, 0, 0xd0, 0x07, 1] },
      [],
      "supported-power-range-unavailable",
    ],
    [
      "feature and range fail: the first reason stays",
      {
        [FITNESS_MACHINE_FEATURE_UUID]: new Error("x"),
        [SUPPORTED_POWER_RANGE_UUID]: new Error("y"),
      },
      [],
      "fitness-machine-feature-unavailable",
    ],
    ["battery fails: ignored", { [BATTERY_LEVEL_UUID]: [101] }, [], undefined],
    [
      "control point monitor throws: overrides the rest",
      { [SUPPORTED_POWER_RANGE_UUID]: new Error("y") },
      [FITNESS_MACHINE_CONTROL_POINT_UUID],
      "control-point-unavailable",
    ],
    ["telemetry monitor throws: only logged", {}, [INDOOR_BIKE_DATA_UUID], undefined],
  ] as const)("%s", async (_n, reads, failingMonitors, reason) => {
    const t = new FakeTransport();
    for (const [uuid, value] of Object.entries(reads)) t.reads.set(uuid, value as number[] | Error);
    for (const uuid of failingMonitors) t.failingMonitors.add(uuid);
    const { session, ofType } = setup({ transport: t });
    await session.connectTrainer(TRAINER);
    expect(session.state().trainer).toBe("ready");
    expect(session.capabilities()?.startBlockedReason).toBe(reason);
    const emitted = ofType("trainer-capabilities");
    // A failed control point registration reports at once, then again with the read capabilities.
    expect(emitted).toHaveLength(
      failingMonitors.includes(FITNESS_MACHINE_CONTROL_POINT_UUID as never) ? 2 : 1,
    );
    expect(emitted.at(-1)!.capabilities.startBlockedReason).toBe(reason);
  });

  it("remembers the trainer on a first connect with a scope only", async () => {
    const storage = memoryStorage();
    const { session, t } = setup({ storage: storage.port });
    await session.connectTrainer(TRAINER, "local");
    expect(storage.saved).toEqual([["local", { id: TRAINER.id, label: "Bike" }]]);
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(session.state().trainer).toBe("ready");
    expect(storage.saved).toHaveLength(1);
    await session.connectTrainer(OTHER_TRAINER);
    expect(storage.saved).toHaveLength(1);
  });

  it("a failed save fails the connect and leaves the trainer idle", async () => {
    const storage = memoryStorage(true);
    const { session, t } = setup({ storage: storage.port });
    await expect(session.connectTrainer(TRAINER, "local")).rejects.toThrow(
      "Device choice could not be saved.",
    );
    expect(session.state().trainer).toBe("idle");
    expect(t.ops("cancelConnection").map((c) => c.args[0])).toEqual([TRAINER.id]);
    t.notify(INDOOR_BIKE_DATA_UUID, [0x01, 0x00]);
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(10000);
    expect(t.ops("connect")).toHaveLength(1);
  });

  it("a failed first connect is idle and does not reconnect", async () => {
    const t = new FakeTransport();
    t.connects.push({ fail: "ble" });
    const { session } = setup({ transport: t });
    await expect(session.connectTrainer(TRAINER)).rejects.toBe("ble");
    expect(session.state().trainer).toBe("idle");
    await vi.advanceTimersByTimeAsync(10000);
    expect(t.ops("connect")).toHaveLength(1);
  });

  it("connecting the ready trainer again only keeps the new scope", async () => {
    const { session, t } = await readyTrainer();
    const before = t.calls.length;
    await session.connectTrainer(TRAINER, "other");
    expect(
      t
        .ops()
        .slice(before)
        .map((c) => c.op),
    ).toEqual(["stopScan"]);
  });

  it("a superseded connect is disconnected when it completes and its result dropped", async () => {
    const t = new FakeTransport();
    let open!: () => void;
    t.connects.push({ gate: new Promise<void>((r) => (open = r)) });
    const { session, ofType } = setup({ transport: t });
    const first = session.connectTrainer(TRAINER);
    await flush();
    const second = session.connectTrainer(OTHER_TRAINER);
    await second;
    open();
    await first;
    expect(t.ops("cancelConnection").map((c) => c.args[0])).toEqual([TRAINER.id, TRAINER.id]);
    expect(ofType("connection")).toEqual([
      { type: "connection", role: "trainer", status: "connected", connectionGeneration: 1 },
    ]);
    expect(t.ops("discoverAll").map((c) => c.args[0])).toEqual([OTHER_TRAINER.id]);
    expect(session.state().trainer).toBe("ready");
  });
});

describe("telemetry", () => {
  it("tags decoded frames with the receipt time and generation; bad frames never arrive", async () => {
    const { t, ofType } = await readyTrainer();
    vi.setSystemTime(5_000_000);
    t.notify(INDOOR_BIKE_DATA_UUID, [0x44, 0x00, 0xf4, 0x01, 0xb4, 0x00, 0xc8, 0x00]);
    const bad = [
      [0x44], // truncated flags
      [0x44, 0x00, 0xf4], // truncated speed
      [0x01, 0x20], // reserved flag
      [0x01, 0x00, 0x00], // trailing byte
      [0x01, 0x00, ...new Array<number>(511).fill(0)], // 513 bytes
      [],
    ];
    for (const frame of bad) t.notify(INDOOR_BIKE_DATA_UUID, frame);
    t.notify(INDOOR_BIKE_DATA_UUID, null, "ble");
    t.notify(FITNESS_MACHINE_STATUS_UUID, [0x08, 0xc8, 0x00]);
    t.notify(FITNESS_MACHINE_STATUS_UUID, [0x01, 0x00]);
    expect(ofType("trainer-telemetry")).toEqual([
      {
        type: "trainer-telemetry",
        value: { speedKmh: 5, cadenceRpm: 90, powerWatts: 200 },
        receiptMonotonicMs: 5_000_000,
        connectionGeneration: 1,
      },
    ]);
    expect(ofType("trainer-status").map((e) => e.value)).toEqual([
      { kind: "target-power-changed", targetWatts: 200 },
    ]);
  });
});

describe("trainer reconnect", () => {
  it("drops to reconnect-wait and tries at +1000, +2000, +3000 ms, then gives up", async () => {
    const { session, t, trail, logs } = await readyTrainer();
    t.connects.push({ fail: "ble" }, { fail: "ble" }, { fail: "ble" });
    t.drop(TRAINER.id);
    expect(session.state().trainer).toBe("reconnect-wait");
    const connectsAt = () => t.ops("connect").length - 1;
    await vi.advanceTimersByTimeAsync(999);
    expect(connectsAt()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(connectsAt()).toBe(1);
    await vi.advanceTimersByTimeAsync(1999);
    expect(connectsAt()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(connectsAt()).toBe(2);
    await vi.advanceTimersByTimeAsync(2999);
    expect(connectsAt()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(connectsAt()).toBe(3);
    expect(session.state().trainer).toBe("reconnect-exhausted");
    expect(trail().filter((s) => s.startsWith("trainer:"))).toEqual([
      "trainer:disconnected",
      "trainer:reconnect-attempt#1",
      "trainer:reconnect-attempt#2",
      "trainer:reconnect-attempt#3",
      "trainer:reconnect-exhausted",
    ]);
    expect(logs.filter((l) => l.event === "connect-attempt").map((l) => l.attempt)).toEqual([
      1, 2, 3,
    ]);
    await vi.advanceTimersByTimeAsync(60000);
    expect(connectsAt()).toBe(3);
  });

  it("a reconnect that succeeds starts a new generation", async () => {
    const { session, t, ofType } = await readyTrainer();
    t.connects.push({ fail: "ble" });
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(3000);
    expect(session.state().trainer).toBe("ready");
    expect(ofType("connection").map((e) => [e.status, e.connectionGeneration, e.attempt])).toEqual([
      ["disconnected", 1, undefined],
      ["reconnect-attempt", 1, 1],
      ["reconnect-attempt", 1, 2],
      ["connected", 2, undefined],
    ]);
    // Only the new link's values count.
    t.notify(INDOOR_BIKE_DATA_UUID, [0x01, 0x00]);
    expect(ofType("trainer-telemetry").map((e) => e.connectionGeneration)).toEqual([2]);
  });

  it("with the adapter off no attempt is counted; it resumes the same attempt when it returns", async () => {
    const { session, t } = await readyTrainer();
    t.connects.push({ fail: "ble" });
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.ops("connect")).toHaveLength(2);
    t.adapter("powered-off");
    await vi.advanceTimersByTimeAsync(60000);
    expect(t.ops("connect")).toHaveLength(2);
    expect(session.state().trainer).toBe("reconnect-wait");
    t.adapter("powered-on");
    await vi.advanceTimersByTimeAsync(1999);
    expect(t.ops("connect")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.ops("connect")).toHaveLength(3);
    expect(session.state().trainer).toBe("ready");
  });

  it("an attempt that fails while the adapter went off is tried again, not counted", async () => {
    const { session, t, ofType } = await readyTrainer();
    let fail!: () => void;
    const gate = new Promise<void>((_r, reject) => (fail = () => reject("ble")));
    gate.catch(() => {});
    t.connects.push({ gate }, { fail: "ble" });
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    t.adapter("powered-off");
    fail();
    await flush();
    t.adapter("powered-on");
    await vi.advanceTimersByTimeAsync(1000);
    expect(session.state().trainer).toBe("reconnect-wait");
    const attempts = ofType("connection").filter((e) => e.status === "reconnect-attempt");
    expect(attempts.map((e) => e.attempt)).toEqual([1, 1]);
  });

  it("retryReconnect after exhaustion starts again at attempt 1", async () => {
    const { session, t, ofType } = await readyTrainer({ options: { reconnectAttempts: 1 } });
    t.connects.push({ fail: "ble" });
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(session.state().trainer).toBe("reconnect-exhausted");
    session.retryReconnect();
    expect(session.state().trainer).toBe("reconnect-wait");
    await vi.advanceTimersByTimeAsync(1000);
    expect(session.state().trainer).toBe("ready");
    expect(
      ofType("connection")
        .filter((e) => e.status === "reconnect-attempt")
        .map((e) => e.attempt),
    ).toEqual([1, 1]);
  });

  it("retryReconnect does nothing while ready or without a trainer", async () => {
    const idle = setup();
    idle.session.retryReconnect();
    const { session, t } = await readyTrainer();
    session.retryReconnect();
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.ops("connect")).toHaveLength(1);
    expect(idle.t.ops("connect")).toHaveLength(0);
  });

  it("a late drop of an old link is ignored", async () => {
    const { session, t } = await readyTrainer();
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(session.state().trainer).toBe("ready");
    const dropsBefore = t.ops("connect").length;
    // The old generation's callback was removed; only the new one is registered.
    t.drop(TRAINER.id);
    expect(session.state().trainer).toBe("reconnect-wait");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.ops("connect").length).toBe(dropsBefore + 1);
  });

  it("disconnectTrainer cancels the reconnect wait", async () => {
    const { session, t } = await readyTrainer();
    t.drop(TRAINER.id);
    await session.disconnectTrainer();
    expect(session.state().trainer).toBe("idle");
    expect(session.capabilities()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(10000);
    expect(t.ops("connect")).toHaveLength(1);
  });
});

describe("heart-rate strap", () => {
  it("connects, reports decoded measurements and on a drop goes idle without reconnecting", async () => {
    const { session, t, trail, ofType } = setup();
    await session.connectHeartRate(STRAP);
    expect(session.state().heartRate).toBe("ready");
    vi.setSystemTime(1000);
    t.notify(HEART_RATE_MEASUREMENT_UUID, [0x06, 72]);
    t.notify(HEART_RATE_MEASUREMENT_UUID, [0x10, 72]); // RR flag without an interval
    t.notify(HEART_RATE_MEASUREMENT_UUID, [0xe0, 72]); // reserved bits
    expect(ofType("heart-rate-telemetry")).toEqual([
      {
        type: "heart-rate-telemetry",
        value: { heartRateBpm: 72, sensorContact: "contact" },
        receiptMonotonicMs: 1000,
        connectionGeneration: 1,
      },
    ]);
    t.drop(STRAP.id);
    expect(session.state().heartRate).toBe("idle");
    await vi.advanceTimersByTimeAsync(10000);
    expect(t.ops("connect")).toHaveLength(1);
    expect(trail()).toEqual([
      "state:idle/connecting",
      "state:idle/ready",
      "heart-rate:connected",
      "heart-rate-telemetry",
      "state:idle/idle",
      "heart-rate:disconnected",
    ]);
    t.notify(HEART_RATE_MEASUREMENT_UUID, [0x00, 80]);
    expect(ofType("heart-rate-telemetry")).toHaveLength(1);
  });

  it("a failed strap connect goes idle and rethrows", async () => {
    const t = new FakeTransport();
    t.connects.push({ fail: "busy" });
    const { session } = setup({ transport: t });
    await expect(session.connectHeartRate(STRAP)).rejects.toBe("busy");
    expect(session.state().heartRate).toBe("idle");
  });

  it("disconnectHeartRate cancels the strap's connection", async () => {
    const { session, t } = setup();
    await session.connectHeartRate(STRAP);
    await session.disconnectHeartRate();
    expect(session.state().heartRate).toBe("idle");
    expect(t.ops("cancelConnection").map((c) => c.args[0])).toEqual([STRAP.id]);
  });
});
