import { describe, expect, it } from "vitest";
import type { BleTransport } from "../../../ftms";
import { fakeAppState, fakeBle, fakeKeepAwake, fakeRide } from "./testing/fakes";
import { buildRideSession, type RideSessionParts } from "./build-ride-session";
import { RIDER_PARTITION_UNAVAILABLE } from "./ride-partition-instances";
import { DESKTOP_RIDE_NOTIFICATIONS } from "./ride-resources";
import { createTimerRegistry } from "./timer-registry";

function parts(fail: "none" | "partition" | "ble" | "resources" | "app-state" | "controller") {
  const ble = fakeBle();
  const ride = fakeRide();
  const app = fakeAppState();
  const keepAwake = fakeKeepAwake();
  let transportsDestroyed = 0;
  const boom = (stage: string) => {
    if (fail === stage) throw new Error(`${stage} failed`);
  };
  const p: RideSessionParts<typeof ride> = {
    partitionReady: () => fail !== "partition",
    createTransport: async () =>
      ({ destroy: async () => void transportsDestroyed++ }) as unknown as BleTransport,
    createBle: () => {
      boom("ble");
      return ble.session;
    },
    resources: () => {
      boom("resources");
      return { notifications: DESKTOP_RIDE_NOTIFICATIONS, platform: "windows", keepAwake };
    },
    appState: async () => {
      boom("app-state");
      return app;
    },
    createController: async () => {
      boom("controller");
      return ride;
    },
  };
  return { p, ble, ride, app, keepAwake, transportsDestroyed: () => transportsDestroyed };
}

describe("building a ride session", () => {
  it("starts with no clearance and no link, and a stop request reaches the controller", async () => {
    const h = parts("none");
    const session = await buildRideSession(h.p);
    expect(session.getClearance()).toBeNull();
    expect(session.getTrainerLink()).toBeNull();
    expect(session.ride).toBe(h.ride);
    await session.runtime.rideActive();
    expect(h.keepAwake.held).toBe(1);
    await session.runtime.teardown();
    expect(h.keepAwake.held).toBe(0);
  });

  it.each([
    ["partition", RIDER_PARTITION_UNAVAILABLE, { transport: 0, ble: 0, listeners: 0 }],
    ["ble", "ble failed", { transport: 1, ble: 0, listeners: 0 }],
    ["resources", "resources failed", { transport: 0, ble: 1, listeners: 0 }],
    ["app-state", "app-state failed", { transport: 0, ble: 1, listeners: 0 }],
    ["controller", "controller failed", { transport: 0, ble: 1, listeners: 0 }],
  ] as const)("a failing %s step cleans up what was built", async (stage, message, counts) => {
    const h = parts(stage);
    await expect(buildRideSession(h.p)).rejects.toThrow(message);
    expect({
      transport: h.transportsDestroyed(),
      ble: h.ble.teardowns,
      listeners: h.app.listeners.size,
    }).toEqual(counts);
    expect(h.keepAwake.held).toBe(0);
  });
});

describe("timer registry", () => {
  it("hands out fresh handles, ignores foreign ones and forgets fired timers", async () => {
    const timers = createTimerRegistry();
    const fired: string[] = [];
    const a = timers.setTimeout(() => void fired.push("a"), 0);
    const b = timers.setTimeout(() => void fired.push("b"), 0);
    expect(a).not.toBe(b);
    timers.clearTimeout(b);
    timers.clearTimeout(42);
    timers.clearTimeout({});
    timers.clearTimeout(null);
    expect(timers.pending()).toBe(1);
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(fired).toEqual(["a"]);
    expect(timers.pending()).toBe(0);
    timers.clearTimeout(a);
  });
});
