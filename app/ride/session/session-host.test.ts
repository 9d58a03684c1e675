import { describe, expect, it } from "vitest";
import type { BleSessionEvent } from "../../../ftms";
import { createRideSessionHost, TEARDOWN_STAGES } from "./ride-session-host";
import { isRideSessionIdle, type RideSessionSnapshot } from "./ride-session";
import { createSessionHost, RELEASED_DURING_CREATION } from "./session-host";
import {
  clearanceFor,
  fakeSession,
  gate,
  IDLE_BLE,
  settle,
  type FakeSessionParts,
} from "./testing/fakes";

function rideHost() {
  const made: FakeSessionParts[] = [];
  const lines: string[] = [];
  let hold: Promise<void> | null = null;
  let failNext: Error | null = null;
  const host = createRideSessionHost(
    async () => {
      const parts = fakeSession();
      made.push(parts);
      if (hold) await hold;
      if (failNext) {
        const error = failNext;
        failNext = null;
        throw error;
      }
      return parts.session;
    },
    { logger: (line) => void lines.push(line) },
  );
  return {
    host,
    made,
    lines,
    holdCreation: (promise: Promise<void> | null) => void (hold = promise),
    failCreation: (error: Error) => void (failNext = error),
  };
}

const connection = (
  status: "connected" | "disconnected" | "reconnect-attempt",
  connectionGeneration: number,
  role: "trainer" | "heart-rate" = "trainer",
): BleSessionEvent => ({ type: "connection", role, status, connectionGeneration });

describe("reference counting", () => {
  it("two attaches during one creation share a session and tear it down once when idle", async () => {
    const h = rideHost();
    const creation = gate();
    h.holdCreation(creation.promise);
    const first = h.host.attach();
    const second = h.host.attach();
    expect(h.host.attachmentCount()).toBe(2);
    creation.open();
    const [a, b] = await Promise.all([first, second]);
    expect(a.session).toBe(b.session);
    expect(h.made).toHaveLength(1);
    a.detach();
    a.detach();
    expect(h.host.attachmentCount()).toBe(1);
    b.detach();
    await settle();
    expect(h.made[0]!.ride.teardowns).toBe(1);
    expect(h.host.current()).toBeNull();
    expect(h.lines).toEqual([
      "harness-host event=created",
      "harness-host event=attach count=2",
      "harness-host event=attach count=2",
      "harness-host event=detach count=1",
      "harness-host event=detach count=0",
      "harness-host event=teardown reason=idle",
    ]);
  });

  it.each<[string, (parts: FakeSessionParts) => void]>([
    ["a clearance", (p) => p.session.setClearance(clearanceFor(1))],
    ["a trainer link", (p) => p.session.setTrainerLink({ label: "K", connectionGeneration: 1 })],
    ["an active ride", (p) => void (p.ride.active = true)],
    ["a scan", (p) => p.ble.setState({ scan: { role: "trainer", active: true } })],
    ["a trainer", (p) => p.ble.setState({ trainer: "ready" })],
    ["a strap", (p) => p.ble.setState({ heartRate: "connecting" })],
  ])(
    "the last detach with %s in use retains the session; release tears it down",
    async (_n, use) => {
      const h = rideHost();
      const attached = await h.host.attach();
      use(h.made[0]!);
      attached.detach();
      await settle();
      expect(h.lines.at(-1)).toBe("harness-host event=retained");
      expect(h.host.current()).toBe(attached.session);
      await h.host.release();
      expect(h.lines.at(-1)).toBe("harness-host event=teardown reason=release");
      expect(h.made[0]!.ride.teardowns).toBe(1);
      expect(h.host.current()).toBeNull();
    },
  );

  it("a release during creation tears the new session down and fails the pending attach", async () => {
    const h = rideHost();
    const creation = gate();
    h.holdCreation(creation.promise);
    const attaching = h.host.attach();
    const released = h.host.release();
    creation.open();
    await expect(attaching).rejects.toThrow(RELEASED_DURING_CREATION);
    await released;
    const parts = h.made[0]!;
    expect([parts.ride.teardowns, parts.runtime.teardowns, parts.ble.teardowns]).toEqual([1, 1, 1]);
    expect(parts.ble.listeners.size).toBe(0);
    expect(h.host.attachmentCount()).toBe(0);
    expect(h.host.current()).toBeNull();
    // The next attach builds a fresh session.
    h.holdCreation(null);
    const again = await h.host.attach();
    expect(again.session).toBe(h.made[1]!.session);
  });

  it("a failed creation is forgotten and the next attach tries again", async () => {
    const h = rideHost();
    h.failCreation(new Error("no partition"));
    await expect(h.host.attach()).rejects.toThrow("no partition");
    expect(h.host.attachmentCount()).toBe(0);
    const attached = await h.host.attach();
    expect(attached.session).toBe(h.made[1]!.session);
    expect(h.host.attachmentCount()).toBe(1);
  });

  it("two rides back to back each get their own session, the first fully torn down", async () => {
    const h = rideHost();
    const first = await h.host.attach();
    h.made[0]!.ride.active = true;
    first.detach();
    h.made[0]!.ride.active = false;
    await h.host.release();
    const second = await h.host.attach();
    expect(second.session).not.toBe(first.session);
    const [old, fresh] = h.made as [FakeSessionParts, FakeSessionParts];
    expect([old.ride.teardowns, old.runtime.teardowns, old.ble.teardowns]).toEqual([1, 1, 1]);
    expect(old.ble.listeners.size).toBe(0);
    expect(fresh.ble.listeners.size).toBe(1);
    expect(fresh.ride.teardowns).toBe(0);
    // A stale detach of the first ride does nothing to the second.
    first.detach();
    expect(h.host.attachmentCount()).toBe(1);
  });

  it("a detach after release does not touch a newer session", async () => {
    const h = rideHost();
    const first = await h.host.attach();
    await h.host.release();
    const second = await h.host.attach();
    first.detach();
    await settle();
    expect(h.host.current()).toBe(second.session);
    expect(h.made[1]!.ride.teardowns).toBe(0);
  });

  it("a throwing logger breaks nothing", async () => {
    const host = createSessionHost({
      createController: async () => ({
        session: "s",
        snapshot: () => null,
        teardown: async () => {},
      }),
      canTeardown: () => true,
      logger: () => {
        throw new Error("log down");
      },
    });
    const attached = await host.attach();
    attached.detach();
    await expect(host.release()).resolves.toBeUndefined();
  });
});

describe("teardown stages", () => {
  type Breaker = (parts: FakeSessionParts, error: Error) => void;
  const breakers: Record<(typeof TEARDOWN_STAGES)[number], Breaker> = {
    unsubscribe: () => {},
    ride: (p, e) => void (p.ride.failTeardown = e),
    runtime: (p, e) => void (p.runtime.failTeardown = e),
    ble: (p, e) => void (p.ble.failTeardown = e),
    clearance: (p, e) => void (p.setFailures.clearance = e),
    "trainer-link": (p, e) => void (p.setFailures.link = e),
  };

  it.each(TEARDOWN_STAGES.filter((stage) => stage !== "unsubscribe"))(
    "a failing %s stage still runs every other stage, then raises its error",
    async (stage) => {
      const h = rideHost();
      await h.host.attach();
      const parts = h.made[0]!;
      parts.session.setClearance(clearanceFor(1));
      parts.session.setTrainerLink({ label: "K", connectionGeneration: 1 });
      const error = new Error(`${stage} broke`);
      breakers[stage](parts, error);
      await expect(h.host.release()).rejects.toBe(error);
      expect(h.lines).toContain(`ride-host event=teardown-failure stage=${stage}`);
      expect([parts.ride.teardowns, parts.runtime.teardowns, parts.ble.teardowns]).toEqual([
        1, 1, 1,
      ]);
      expect(parts.ble.listeners.size).toBe(0);
      expect(parts.session.getClearance() === null).toBe(stage !== "clearance");
      expect(parts.session.getTrainerLink() === null).toBe(stage !== "trainer-link");
      expect(h.host.current()).toBeNull();
    },
  );

  it("the first of several failures is raised and every failing stage is logged", async () => {
    const h = rideHost();
    await h.host.attach();
    const parts = h.made[0]!;
    const first = new Error("ride");
    parts.ride.failTeardown = first;
    parts.ble.failTeardown = new Error("ble");
    await expect(h.host.release()).rejects.toBe(first);
    expect(h.lines.filter((line) => line.startsWith("ride-host"))).toEqual([
      "ride-host event=teardown-failure stage=ride",
      "ride-host event=teardown-failure stage=ble",
    ]);
  });
});

describe("trainer link and clearance follow connection events", () => {
  async function attached() {
    const h = rideHost();
    await h.host.attach();
    return h.made[0]!;
  }

  it("connected on a newer generation withdraws an older clearance; older events are ignored", async () => {
    const parts = await attached();
    parts.session.setTrainerLink({ label: "Kickr", connectionGeneration: 2 });
    parts.session.setClearance(clearanceFor(2));
    parts.ble.emit(connection("connected", 3));
    expect(parts.session.getClearance()).toBeNull();
    expect(parts.session.getTrainerLink()).toEqual({ label: "Kickr", connectionGeneration: 3 });
    parts.ble.emit(connection("disconnected", 1));
    expect(parts.session.getTrainerLink()).toEqual({ label: "Kickr", connectionGeneration: 3 });
  });

  it.each<[string, BleSessionEvent, boolean, boolean]>([
    ["connected on the cleared generation", connection("connected", 2), true, true],
    ["a disconnect on it", connection("disconnected", 2), false, false],
    ["a reconnect attempt", connection("reconnect-attempt", 2), false, false],
    ["a strap event", connection("disconnected", 5, "heart-rate"), true, true],
    ["a telemetry event", { type: "scan-timeout", role: "trainer" }, true, true],
  ])("%s: clearance kept %s, link kept %s", async (_n, event, clearanceKept, linkKept) => {
    const parts = await attached();
    parts.session.setTrainerLink({ label: "Kickr", connectionGeneration: 2 });
    parts.session.setClearance(clearanceFor(2));
    parts.ble.emit(event);
    expect(parts.session.getClearance() !== null).toBe(clearanceKept);
    expect(parts.session.getTrainerLink() !== null).toBe(linkKept);
  });

  it("a trainerless clearance survives trainer events", async () => {
    const parts = await attached();
    parts.session.setClearance(clearanceFor(null));
    parts.ble.emit(connection("disconnected", 4));
    expect(parts.session.getClearance()).not.toBeNull();
  });

  it("a link whose generation is still null (connecting) is labelled once connected", async () => {
    const parts = await attached();
    parts.session.setTrainerLink({ label: "Neo", connectionGeneration: null });
    parts.ble.emit(connection("connected", 1));
    expect(parts.session.getTrainerLink()).toEqual({ label: "Neo", connectionGeneration: 1 });
  });

  it("connected without any known label leaves no link", async () => {
    const parts = await attached();
    parts.ble.emit(connection("connected", 1));
    expect(parts.session.getTrainerLink()).toBeNull();
  });
});

describe("isRideSessionIdle", () => {
  const idle: RideSessionSnapshot = {
    ble: IDLE_BLE,
    clearance: null,
    trainerLink: null,
    rideActive: false,
  };
  it.each<[string, Partial<RideSessionSnapshot>, boolean]>([
    ["nothing in use", {}, true],
    ["a torn-down trainer", { ble: { ...IDLE_BLE, trainer: "torn-down" } }, true],
    ["an active ride", { rideActive: true }, false],
    ["a scan", { ble: { ...IDLE_BLE, scan: { role: "heart-rate", active: true } } }, false],
    ["a reconnect wait", { ble: { ...IDLE_BLE, trainer: "reconnect-wait" } }, false],
    ["an exhausted reconnect", { ble: { ...IDLE_BLE, trainer: "reconnect-exhausted" } }, false],
    ["a ready strap", { ble: { ...IDLE_BLE, heartRate: "ready" } }, false],
    ["a clearance", { clearance: clearanceFor(null) }, false],
    ["a trainer link", { trainerLink: { label: "K", connectionGeneration: null } }, false],
  ])("%s → %s", (_n, patch, expected) => {
    expect(isRideSessionIdle({ ...idle, ...patch })).toBe(expected);
  });
});
