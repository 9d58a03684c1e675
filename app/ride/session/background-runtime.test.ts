import { describe, expect, it } from "vitest";
import {
  createAppStatePort,
  mapAppStateToRuntimeSignal,
  readAppState,
  type AppStateSource,
} from "./app-state";
import { createBackgroundRuntime, RUNTIME_TORN_DOWN } from "./background-runtime";
import { TRAINERLESS_RIDE_NOTIFICATION_COPY } from "./notification-copy";
import {
  desktopRideResources,
  DESKTOP_RIDE_NOTIFICATIONS,
  registerStopActionHandler,
  type RideNotifications,
} from "./ride-resources";
import { fakeAppState, fakeBle, fakeKeepAwake, settle } from "./testing/fakes";

function runtime(
  options: {
    app?: ReturnType<typeof fakeAppState>;
    platform?: "windows" | "android" | "web";
    notifications?: RideNotifications;
  } = {},
) {
  const app = options.app ?? fakeAppState("active");
  const keepAwake = fakeKeepAwake();
  const ble = fakeBle();
  const events: string[] = [];
  let stop: (() => void) | null = null;
  const rt = createBackgroundRuntime({
    appState: app,
    keepAwake,
    notifications: options.notifications ?? DESKTOP_RIDE_NOTIFICATIONS,
    session: ble.session,
    platform: options.platform ?? "windows",
    onBackgrounded: () => void events.push("backgrounded"),
    onForegrounded: () => void events.push("foregrounded"),
    onStopRequested: () => void events.push("stop"),
    registerStopAction: (handler) => {
      stop = handler;
      return () => void (stop = null);
    },
  });
  return { rt, app, keepAwake, ble, events, stop: () => stop?.() ?? "unregistered" };
}

describe("keep-awake follows the ride and the foreground", () => {
  it("held from rideActive to rideEnded while in front", async () => {
    const r = runtime();
    await r.rt.rideActive();
    expect(r.keepAwake.held).toBe(1);
    await r.rt.rideActive();
    expect(r.keepAwake.activations).toBe(1);
    await r.rt.rideEnded();
    expect(r.keepAwake.held).toBe(0);
    await r.rt.rideEnded();
    expect(r.keepAwake.deactivations).toBe(1);
  });

  it("a ride started in the background takes keep-awake when the page comes to the front", async () => {
    const r = runtime({ app: fakeAppState("background") });
    await r.rt.rideActive();
    expect(r.keepAwake.activations).toBe(0);
    r.app.set("active");
    await settle();
    expect(r.keepAwake.held).toBe(1);
    expect(r.events).toEqual(["foregrounded"]);
    r.app.set("background");
    r.app.set("active");
    await settle();
    // Still held from before: no second request while one is held.
    expect(r.keepAwake.activations).toBe(1);
    expect(r.events).toEqual(["foregrounded", "backgrounded", "foregrounded"]);
  });

  it("coming to the front without a ride takes nothing", async () => {
    const r = runtime({ app: fakeAppState("inactive") });
    r.app.set("active");
    await settle();
    expect(r.keepAwake.activations).toBe(0);
  });

  it("a failed activation reaches the caller and leaves nothing held; the chain goes on", async () => {
    const r = runtime();
    r.keepAwake.failNext = new Error("busy");
    await expect(r.rt.rideActive()).rejects.toThrow("busy");
    expect(r.keepAwake.held).toBe(0);
    await r.rt.rideEnded();
    await r.rt.rideActive();
    expect(r.keepAwake.held).toBe(1);
  });

  it("a ride that ends while its activation is still running holds nothing afterwards", async () => {
    const r = runtime();
    const active = r.rt.rideActive();
    const ended = r.rt.rideEnded();
    await Promise.all([active, ended]);
    expect(r.keepAwake.held).toBe(0);
  });

  it("nothing is requested on the web platform", async () => {
    const r = runtime({ platform: "web" });
    await r.rt.rideActive();
    expect(r.keepAwake.activations).toBe(0);
  });

  it("on android the ride service starts first and stops again when keep-awake fails", async () => {
    const calls: string[] = [];
    const notifications: RideNotifications = {
      ...DESKTOP_RIDE_NOTIFICATIONS,
      startRideService: async (copy) => {
        calls.push(`start ${(copy as { title: string }).title}`);
        return "active";
      },
      stopRideService: async () => void calls.push("stop"),
    };
    const r = runtime({ platform: "android", notifications });
    r.keepAwake.failNext = new Error("refused");
    await expect(r.rt.rideActive(TRAINERLESS_RIDE_NOTIFICATION_COPY.en)).rejects.toThrow();
    expect(calls).toEqual(["start Ride in progress", "stop"]);
  });
});

describe("teardown", () => {
  it("releases the hold, drops the listeners and refuses a later ride", async () => {
    const r = runtime();
    await r.rt.rideActive();
    await r.rt.teardown();
    expect(r.keepAwake.held).toBe(0);
    expect(r.app.listeners.size).toBe(0);
    expect(r.stop()).toBe("unregistered");
    await expect(r.rt.rideActive()).rejects.toThrow(RUNTIME_TORN_DOWN);
    r.app.set("background");
    r.app.set("active");
    await settle();
    expect(r.keepAwake.activations).toBe(1);
    await r.rt.teardown();
    expect(r.keepAwake.deactivations).toBe(1);
  });
});

describe("stop action", () => {
  it("once per ride: releases control, then keep-awake", async () => {
    const r = runtime();
    await r.rt.rideActive();
    r.stop();
    r.stop();
    await settle();
    expect(r.events).toEqual(["stop"]);
    expect(r.ble.releases).toBe(1);
    expect(r.keepAwake.held).toBe(0);
  });

  it("ignored without a ride", async () => {
    const r = runtime();
    r.stop();
    await settle();
    expect(r.events).toEqual([]);
    expect(r.ble.releases).toBe(0);
  });

  it("the desktop registers nothing", () => {
    let called = false;
    const unregister = registerStopActionHandler(() => void (called = true));
    unregister();
    expect(called).toBe(false);
  });
});

describe("app state", () => {
  it.each([
    ["active", "active"],
    ["visible", "active"],
    ["hidden", "background"],
    ["background", "background"],
    ["inactive", "inactive"],
    ["prerender", "inactive"],
    [undefined, "inactive"],
    [42, "inactive"],
  ])("%s reads %s", (raw, expected) => {
    expect(readAppState(raw)).toBe(expected);
  });

  it.each([
    ["active", "foregrounded"],
    ["background", "backgrounded"],
    ["inactive", "backgrounded"],
  ] as const)("%s maps to %s", (state, signal) => {
    expect(mapAppStateToRuntimeSignal(state)).toBe(signal);
  });

  it("an injected source notifies only real changes and unsubscribes", async () => {
    let raw: unknown = "visible";
    const listeners = new Set<() => void>();
    const source: AppStateSource = {
      read: () => raw,
      listen(onChange) {
        listeners.add(onChange);
        return () => void listeners.delete(onChange);
      },
    };
    const port = await createAppStatePort(source);
    const seen: string[] = [];
    const unsubscribe = port.subscribe((state) => void seen.push(state));
    const change = (next: unknown) => {
      raw = next;
      listeners.forEach((listener) => listener());
    };
    change("visible");
    change("hidden");
    change("hidden");
    change("visible");
    expect(seen).toEqual(["background", "active"]);
    expect(port.current()).toBe("active");
    unsubscribe();
    expect(listeners.size).toBe(0);
  });
});

describe("desktop ride resources", () => {
  it("keep-awake goes through the host command", async () => {
    const calls: [string, unknown][] = [];
    const resources = desktopRideResources(async (command, args) => {
      calls.push([command, args]);
      return null;
    }, "windows");
    await resources.keepAwake.activateRideKeepAwake();
    await resources.keepAwake.deactivateRideKeepAwake();
    expect(calls).toEqual([
      ["keep_awake", { active: true }],
      ["keep_awake", { active: false }],
    ]);
    expect(resources.platform).toBe("windows");
    expect(resources.notifications.state()).toBe("idle");
    expect(await resources.notifications.requestPermission()).toBe("active");
    expect(await resources.notifications.startRideService({})).toBe("idle");
  });

  it("a host refusal of keep_awake rejects the activation", async () => {
    const resources = desktopRideResources(() => Promise.reject("busy"), "macos");
    await expect(resources.keepAwake.activateRideKeepAwake()).rejects.toBe("busy");
  });
});
