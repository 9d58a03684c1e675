import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatBleLogLine, INDOOR_BIKE_DATA_UUID, type BleSessionEvent } from "./index";
import { FakeTransport } from "./testing/fake-transport";
import { flush, readyTrainer, setup, STRAP, TRAINER } from "./testing/session-setup";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("teardown", () => {
  it("answers the same completion, fails requests, reports torn-down, then cleans the transport", async () => {
    const { session, t, events } = await readyTrainer();
    await session.connectHeartRate(STRAP);
    await session.scan("trainer");
    t.controlPoint = () => null;
    const inFlight = session.submitControl({ bytes: Uint8Array.of(7), opcode: 7 });
    const queued = session.submitControl({ bytes: Uint8Array.of(7), opcode: 7 });
    await flush();
    events.length = 0;
    const first = session.teardown();
    expect(session.teardown()).toBe(first);
    await expect(inFlight).rejects.toThrow("BLE session torn down.");
    await expect(queued).rejects.toThrow("BLE session torn down.");
    expect(events).toEqual([
      {
        type: "state",
        state: { adapter: "powered-on", trainer: "torn-down", heartRate: "idle", scan: null },
      },
    ]);
    await first;
    const tail = t
      .ops()
      .slice(-4)
      .map((c) => [c.op, c.args[0]]);
    expect(tail[0]).toEqual(["stopScan", undefined]);
    expect(
      tail
        .slice(1, 3)
        .map(([, id]) => id)
        .sort(),
    ).toEqual([TRAINER.id, STRAP.id].sort());
    expect(tail[3]).toEqual(["destroy", undefined]);
    expect(t.ops("destroy")).toHaveLength(1);
    await session.teardown();
    expect(t.ops("destroy")).toHaveLength(1);
  });

  it("refuses scans and connects afterwards; disconnects do nothing", async () => {
    const { session, t } = setup();
    await session.teardown();
    const before = t.calls.length;
    await expect(session.scan("trainer")).rejects.toThrow("BLE session is torn down.");
    await expect(session.connectTrainer(TRAINER)).rejects.toThrow("BLE session is torn down.");
    await expect(session.connectHeartRate(STRAP)).rejects.toThrow("BLE session is torn down.");
    await session.disconnectTrainer();
    await session.disconnectHeartRate();
    expect(t.calls.length).toBe(before);
    expect(session.state().trainer).toBe("torn-down");
  });

  it("drops subscribers, stops timers and ignores late values, drops and adapter changes", async () => {
    const { session, t, events } = await readyTrainer();
    t.drop(TRAINER.id);
    await session.teardown();
    const after = events.length;
    await vi.advanceTimersByTimeAsync(60000);
    t.notify(INDOOR_BIKE_DATA_UUID, [0x01, 0x00]);
    t.adapter("powered-off");
    expect(events.length).toBe(after);
    expect(t.ops("connect")).toHaveLength(1);
    expect(session.state().adapter).toBe("powered-on");
  });

  it("a connect in flight at teardown is disconnected and never becomes ready", async () => {
    const t = new FakeTransport();
    let open!: () => void;
    t.connects.push({ gate: new Promise<void>((r) => (open = r)) });
    const { session } = setup({ transport: t });
    const connecting = session.connectTrainer(TRAINER);
    await flush();
    await session.teardown();
    open();
    await connecting;
    expect(session.state().trainer).toBe("torn-down");
    expect(t.ops("discoverAll")).toHaveLength(0);
    expect(t.ops("cancelConnection").length).toBeGreaterThanOrEqual(2);
  });

  it("failures of the transport during teardown are logged, not thrown", async () => {
    const t = new FakeTransport();
    t.stopScanFails = "ble";
    t.destroyFails = true;
    const { session, logs } = setup({ transport: t });
    await expect(session.teardown()).resolves.toBeUndefined();
    expect(logs).toContainEqual({ event: "operation-error", operation: "scan-stop" });
    expect(logs).toContainEqual({ event: "operation-error", operation: "destroy" });
  });
});

describe("subscribers and logger", () => {
  it("a throwing subscriber or logger does not stop the others or the session", async () => {
    const t = new FakeTransport();
    const seen: BleSessionEvent["type"][] = [];
    const { createBleSession } = await import("./index");
    const session = createBleSession({
      transport: t,
      now: () => 0,
      timers: {
        setTimeout: (cb, ms) => setTimeout(cb, ms),
        clearTimeout: (h) => clearTimeout(h as never),
      },
      logger: () => {
        throw new Error("log");
      },
    });
    session.subscribe(() => {
      throw new Error("boom");
    });
    session.subscribe((e) => seen.push(e.type));
    await session.connectTrainer(TRAINER);
    expect(session.state().trainer).toBe("ready");
    expect(seen).toContain("connection");
  });

  it("an unsubscribed listener hears nothing more", async () => {
    const { session } = setup();
    const heard: unknown[] = [];
    const off = session.subscribe((e) => heard.push(e));
    off();
    await session.connectTrainer(TRAINER);
    expect(heard).toEqual([]);
  });

  it.each([
    [{ event: "disconnect", role: "trainer" }, '{"event":"disconnect","role":"trainer"}'],
    [
      {
        bucket: "b",
        attempt: 2,
        opcode: 5,
        operation: "write",
        role: "trainer",
        state: "ready",
        event: "x",
      },
      '{"event":"x","state":"ready","role":"trainer","operation":"write","opcode":5,"attempt":2,"bucket":"b"}',
    ],
    [
      { event: "connect-attempt", role: "trainer", attempt: 1 },
      '{"event":"connect-attempt","role":"trainer","attempt":1}',
    ],
  ] as const)("formatBleLogLine(%j)", (entry, line) => {
    expect(formatBleLogLine(entry)).toBe(line);
  });

  it("logs state changes, disconnects and connect attempts", async () => {
    const { t, logs } = await readyTrainer();
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(1000);
    expect(logs).toEqual([
      { event: "state-change", state: "reconnect-wait" },
      { event: "disconnect", role: "trainer" },
      { event: "connect-attempt", role: "trainer", attempt: 1 },
      { event: "state-change", state: "connecting" },
      { event: "state-change", state: "discovering" },
      { event: "state-change", state: "ready" },
    ]);
  });
});

describe("remembered trainer passthrough", () => {
  it("answers null without a storage port and passes the scope through with one", async () => {
    expect(await setup().session.loadRememberedTrainer("local")).toBeNull();
    const calls: string[] = [];
    const { session } = setup({
      storage: {
        load: async (scope) => (calls.push(`load:${scope}`), { id: "x", label: "Bike" }),
        save: async () => {},
        clear: async (scope) => void calls.push(`clear:${scope}`),
      },
    });
    expect(await session.loadRememberedTrainer("local")).toEqual({ id: "x", label: "Bike" });
    await session.clearRememberedTrainer("local");
    expect(calls).toEqual(["load:local", "clear:local"]);
  });
});
