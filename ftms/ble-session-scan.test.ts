import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { candidateFrom, DEFAULT_SESSION_OPTIONS, REACQUIRE_SPACING_MS } from "./index";
import { flush, setup } from "./testing/session-setup";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const FTMS = "00001826-0000-1000-8000-00805f9b34fb";
const HRS = "0000180d-0000-1000-8000-00805f9b34fb";

describe("session settings", () => {
  it("defaults to 3 attempts 1, 2 and 3 s apart, a 5 s control time-out and a 10 s scan", () => {
    expect(DEFAULT_SESSION_OPTIONS.reconnectAttempts).toBe(3);
    expect([1, 2, 3].map(DEFAULT_SESSION_OPTIONS.reconnectBackoffMs)).toEqual([1000, 2000, 3000]);
    expect(DEFAULT_SESSION_OPTIONS.controlTimeoutMs).toBe(5000);
    expect(DEFAULT_SESSION_OPTIONS.scanTimeoutMs).toBe(10000);
    expect(REACQUIRE_SPACING_MS).toBe(5000);
  });
});

describe("candidates", () => {
  it.each([
    ["trimmed name", { id: "a", name: "  Bike 1 \t" }, "trainer", "Bike 1", [FTMS]],
    ["no name, trainer", { id: "a" }, "trainer", "FTMS trainer", [FTMS]],
    ["blank name, strap", { id: "a", name: "   " }, "heart-rate", "Heart rate monitor", [HRS]],
    ["host's services kept", { id: "a", name: "X", serviceUuids: [HRS] }, "heart-rate", "X", [HRS]],
  ] as const)("%s", (_n, device, role, label, services) => {
    expect(candidateFrom(device, role)).toEqual({ id: "a", label, role, serviceUuids: services });
  });
});

describe("scan", () => {
  it("scans the role's service, keeps the first report per id and times out after 10 s", async () => {
    const { session, t, ofType } = setup();
    await session.scan("trainer");
    expect(t.ops("startScan")[0]!.args).toEqual([[FTMS]]);
    expect(session.state().scan).toEqual({ role: "trainer", active: true });
    t.report({ id: "a", name: "One" });
    t.report({ id: "a", name: "One again" });
    t.report({ id: "b" });
    expect(session.candidates("trainer").map((c) => c.label)).toEqual(["One", "FTMS trainer"]);
    expect(ofType("candidate")).toHaveLength(2);
    const stops = t.ops("stopScan").length;
    await vi.advanceTimersByTimeAsync(9999);
    expect(ofType("scan-timeout")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(ofType("scan-timeout")).toEqual([{ type: "scan-timeout", role: "trainer" }]);
    expect(session.state().scan).toBeNull();
    expect(t.ops("stopScan").length).toBe(stops + 1);
    t.report({ id: "c" });
    expect(session.candidates("trainer")).toHaveLength(2);
  });

  it("takes an explicit time-out, then the configured one", async () => {
    const explicit = setup({ options: { scanTimeoutMs: 3000 } });
    await explicit.session.scan("heart-rate", 15000);
    await vi.advanceTimersByTimeAsync(14999);
    expect(explicit.ofType("scan-timeout")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(explicit.ofType("scan-timeout")).toHaveLength(1);
    await explicit.session.scan("heart-rate");
    await vi.advanceTimersByTimeAsync(3000);
    expect(explicit.ofType("scan-timeout")).toHaveLength(2);
  });

  it("a new scan forgets the role's earlier candidates", async () => {
    const { session, t } = setup();
    await session.scan("trainer");
    t.report({ id: "a" });
    await session.scan("trainer");
    expect(session.candidates("trainer")).toEqual([]);
  });

  it("while the host answers unknown it neither scans nor stops", async () => {
    const { session, t } = setup();
    t.stateWord = "unknown";
    await session.scan("trainer");
    expect(t.ops().map((c) => c.op)).toEqual(["state"]);
    expect(session.state().adapter).toBe("powered-on");
  });

  it.each([
    ["powered-off", "powered-off"],
    ["unauthorized", "permission-denied"],
    ["unsupported", "unsupported"],
  ])("while the host answers %s it stops any scan and sets the adapter", async (word, adapter) => {
    const { session, t } = setup();
    await session.scan("trainer");
    t.stateWord = word;
    await session.scan("trainer");
    expect(session.state()).toMatchObject({ adapter, scan: null });
    expect(
      t
        .ops()
        .map((c) => c.op)
        .slice(-2),
    ).toEqual(["state", "stopScan"]);
    expect(t.ops("startScan")).toHaveLength(1);
  });

  it("a failed start clears the scan, stops the transport scan and rethrows", async () => {
    const { session, t, logs } = setup();
    t.startScanFails = "ble";
    await expect(session.scan("trainer")).rejects.toBe("ble");
    expect(session.state().scan).toBeNull();
    expect(t.ops().map((c) => c.op)).toEqual(["state", "stopScan", "startScan", "stopScan"]);
    expect(logs).toContainEqual({
      event: "operation-error",
      operation: "scan-start",
      role: "trainer",
    });
    await vi.advanceTimersByTimeAsync(20000);
  });

  it("stopScan clears the timer and the scan state", async () => {
    const { session, t, ofType } = setup();
    await session.scan("trainer");
    await session.stopScan();
    expect(session.state().scan).toBeNull();
    await vi.advanceTimersByTimeAsync(20000);
    expect(ofType("scan-timeout")).toEqual([]);
    t.report({ id: "late" });
    expect(session.candidates("trainer")).toEqual([]);
  });

  it.each(["toString", "constructor", "__proto__", "hasOwnProperty"])(
    "the host word %s is not an adapter state and changes nothing",
    async (word) => {
      const { session, t, ofType } = setup();
      await session.scan("trainer");
      const before = ofType("state").length;
      t.adapter(word);
      await flush();
      expect(session.state()).toMatchObject({ adapter: "powered-on", scan: { active: true } });
      expect(ofType("state")).toHaveLength(before);
      t.stateWord = word;
      await session.scan("trainer");
      expect(session.state().adapter).toBe("powered-on");
    },
  );

  it("the adapter going off ends the scan; state events only on change", async () => {
    const { session, t, ofType } = setup();
    await session.scan("trainer");
    const before = ofType("state").length;
    t.adapter("unknown");
    t.adapter("powered-on");
    expect(ofType("state")).toHaveLength(before);
    t.adapter("powered-off");
    await flush();
    expect(session.state()).toMatchObject({ adapter: "powered-off", scan: null });
    expect(ofType("state")).toHaveLength(before + 1);
  });
});
