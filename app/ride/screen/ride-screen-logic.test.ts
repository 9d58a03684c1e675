import { afterEach, describe, expect, it, vi } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import {
  createCockpitStore,
  type CockpitControl,
  type CockpitIntent,
  type RideStatus,
} from "../cockpit";
import { getCockpitIntentPort, resetCockpitIntentProvider } from "../session/cockpit-intent-port";
import {
  attachProductCockpit,
  CONTROLLER_UNAVAILABLE,
  DIFFERENT_RIDE_ACTIVE,
  type CockpitRideController,
} from "./attach-cockpit";
import { consoleKeyIntent, type ConsoleKeyPress } from "./console-keys";
import { devRideParams } from "./dev-ride-params";
import { subscribeToFinalization } from "./finalization";
import { compactSpacing, consolePlotHeight, isShortScroll, rideLayoutOf } from "./ride-layout";
import { terminalViewOf } from "./terminal-view";

describe("ride layout", () => {
  it.each([
    [599, "compact"],
    [600, "console"],
    [320, "compact"],
    [1280, "console"],
  ] as const)("width %i is %s", (width, layout) => {
    expect(rideLayoutOf(width)).toBe(layout);
  });

  it.each([
    [579, true],
    [580, false],
  ])("scroll height %i short: %s", (height, short) => {
    expect(isShortScroll(height)).toBe(short);
    expect(compactSpacing(short).stripHeight).toBe(short ? 48 : 72);
    expect(compactSpacing(short).gap).toBe(short ? 6 : 10);
  });

  it.each([
    [724, 94],
    [725, 131],
    [500, 65],
    [1200, 180],
  ])("window height %i gives a plot of %i", (height, plot) => {
    expect(consolePlotHeight(height)).toBe(plot);
  });
});

const pause: CockpitControl = {
  id: "pause",
  intent: { kind: "previewSeek", tick: 3 } as CockpitIntent,
  enabled: true,
  primary: true,
};
const up: CockpitControl = {
  id: "intensity-up",
  intent: { kind: "intensityUp" } as unknown as CockpitIntent,
  enabled: true,
  primary: false,
};
const downOff: CockpitControl = {
  id: "intensity-down",
  intent: { kind: "intensityDown" } as unknown as CockpitIntent,
  enabled: false,
  primary: false,
};

function press(overrides: Partial<ConsoleKeyPress> = {}): ConsoleKeyPress {
  return {
    code: "Space",
    repeat: false,
    isComposing: false,
    defaultPrevented: false,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    target: { editable: false, pressable: false },
    ...overrides,
  };
}

describe("console keys", () => {
  const controls = [pause, up, downOff];
  it.each([
    ["Space", press(), false, pause.intent],
    ["Equal", press({ code: "Equal" }), false, up.intent],
    ["NumpadAdd", press({ code: "NumpadAdd" }), false, up.intent],
    ["a disabled control", press({ code: "Minus" }), false, null],
    ["an unmapped key", press({ code: "KeyA" }), false, null],
    ["a repeat", press({ repeat: true }), false, null],
    ["composing", press({ isComposing: true }), false, null],
    ["already handled", press({ defaultPrevented: true }), false, null],
    ["Ctrl held", press({ ctrlKey: true }), false, null],
    ["Meta held", press({ metaKey: true }), false, null],
    ["Alt held", press({ altKey: true }), false, null],
    ["a text field", press({ target: { editable: true, pressable: false } }), false, null],
    ["Space on a button", press({ target: { editable: false, pressable: true } }), false, null],
    [
      "Equal on a button",
      press({ code: "Equal", target: { editable: false, pressable: true } }),
      false,
      up.intent,
    ],
    ["an open dialog", press(), true, null],
  ] as const)("%s", (_name, event, dialog, intent) => {
    expect(consoleKeyIntent(event, controls, dialog)).toBe(intent);
  });
});

function status(overrides: Partial<RideStatus>): RideStatus {
  return { busy: false, failure: null, persistence: "idle", rideId: null, ...overrides };
}

describe("terminal view", () => {
  it.each([
    ["saving", "finalized", status({ persistence: "saving" }), "saving", null, false],
    ["failed", "finalized", status({ persistence: "failed" }), "recording-failed", null, true],
    [
      "sealed",
      "finalized",
      status({ persistence: "sealed" }),
      "results-failed",
      "retry-results",
      true,
    ],
    [
      "finalized with an id",
      "finalized",
      status({ persistence: "finalized", rideId: "r1" }),
      "closing",
      "view-results",
      true,
    ],
    [
      "finalized without an id",
      "finalized",
      status({ persistence: "finalized" }),
      "closing",
      null,
      true,
    ],
    ["discarded", "discarded", status({ persistence: "discarded" }), "closing", null, true],
    ["no workout", "no-workout", status({}), "state", null, true],
    ["not found", "not-found", status({}), "state", null, true],
  ] as const)("%s", (_name, state, rideStatus, message, first, library) => {
    const view = terminalViewOf(state, rideStatus);
    expect(view.message.kind).toBe(message);
    expect(view.first?.kind ?? null).toBe(first);
    expect(view.showLibrary).toBe(library);
    expect(view.libraryPrimary).toBe(library && first === null);
  });
});

describe("finalization", () => {
  it("calls back once when persistence turns finalized with a ride id", () => {
    const store = createCockpitStore();
    const seen: string[] = [];
    const stop = subscribeToFinalization(store, (id) => seen.push(id));
    store.setRideStatus({ persistence: "saving" });
    store.setRideStatus({ persistence: "finalized", rideId: "ride-1" });
    store.setRideStatus({ busy: true });
    store.setRideStatus({ busy: false });
    expect(seen).toEqual(["ride-1"]);
    stop();
    store.setRideStatus({ persistence: "idle", rideId: null });
    store.setRideStatus({ persistence: "finalized", rideId: "ride-2" });
    expect(seen).toEqual(["ride-1"]);
  });

  it("ignores a store that is already finalized when subscribed, and a finalize without an id", () => {
    const store = createCockpitStore();
    store.setRideStatus({ persistence: "finalized", rideId: "old" });
    const seen: string[] = [];
    subscribeToFinalization(store, (id) => seen.push(id));
    store.setRideStatus({ busy: true });
    store.setRideStatus({ persistence: "idle", rideId: null });
    store.setRideStatus({ persistence: "finalized" });
    expect(seen).toEqual([]);
  });
});

function fakeController(active: { versionId: string } | null): CockpitRideController & {
  readonly started: string[];
  readonly intents: CockpitIntent[];
} {
  const started: string[] = [];
  const intents: CockpitIntent[] = [];
  return {
    started,
    intents,
    start: async (content) => void started.push(content.workoutVersionId),
    dispatch: async (intent) => void intents.push(intent),
    engine: () =>
      active === null
        ? null
        : ({ content: { workoutVersionId: active.versionId } } as ReturnType<
            CockpitRideController["engine"]
          >),
    isActive: () => active !== null,
    retryResults: async () => {},
  };
}

function hostOf(ride: unknown) {
  const detaches = vi.fn();
  return { detaches, host: { attach: async () => ({ session: { ride }, detach: detaches }) } };
}

describe("attaching the cockpit", () => {
  afterEach(() => resetCockpitIntentProvider());
  const content = contentOf([[60, 50, 50]], { workoutVersionId: "wv_a" });

  it("starts the ride and forwards intents until detached", async () => {
    const controller = fakeController(null);
    const { host, detaches } = hostOf(controller);
    const attached = await attachProductCockpit(host, content);
    expect(controller.started).toEqual([content.workoutVersionId]);
    getCockpitIntentPort().dispatch({ kind: "previewSeek", tick: 3 } as CockpitIntent);
    expect(controller.intents).toHaveLength(1);
    attached.detach();
    attached.detach();
    expect(detaches).toHaveBeenCalledTimes(1);
    getCockpitIntentPort().dispatch({ kind: "previewSeek", tick: 3 } as CockpitIntent);
    expect(controller.intents).toHaveLength(1);
  });

  it("leaves a newer intent provider in place when detaching", async () => {
    const first = await attachProductCockpit(hostOf(fakeController(null)).host, content);
    const newer = fakeController(null);
    await attachProductCockpit(hostOf(newer).host, content);
    first.detach();
    getCockpitIntentPort().dispatch({ kind: "previewSeek", tick: 3 } as CockpitIntent);
    expect(newer.intents).toHaveLength(1);
  });

  it.each([
    ["no controller", null, CONTROLLER_UNAVAILABLE],
    ["another workout active", fakeController({ versionId: "wv_other" }), DIFFERENT_RIDE_ACTIVE],
  ])("fails with %s and detaches", async (_name, ride, message) => {
    const { host, detaches } = hostOf(ride);
    await expect(attachProductCockpit(host, content)).rejects.toThrow(message);
    expect(detaches).toHaveBeenCalledTimes(1);
  });

  it("accepts the same workout already active", async () => {
    const controller = fakeController({ versionId: content.workoutVersionId });
    await expect(attachProductCockpit(hostOf(controller).host, content)).resolves.toBeDefined();
  });
});

describe("development route parameters", () => {
  it.each([
    ["a release build", { sim: "1" }, false, null],
    ["no sim", { speed: "5" }, true, null],
    ["defaults", { sim: "1" }, true, { speed: 15, seed: 1, trainer: true }],
    [
      "clamped",
      { sim: "1", speed: "99", seed: "7", trainer: "0" },
      true,
      { speed: 60, seed: 7, trainer: false },
    ],
    ["low speed", { sim: "1", speed: "0" }, true, { speed: 1, seed: 1, trainer: true }],
    ["junk", { sim: "1", speed: "x", seed: "-3" }, true, { speed: 15, seed: 1, trainer: true }],
    [
      "seed past 32 bits",
      { sim: "1", seed: "4294967296" },
      true,
      { speed: 15, seed: 1, trainer: true },
    ],
  ] as const)("%s", (_name, params, dev, expected) => {
    expect(devRideParams(params, dev)).toEqual(expected);
  });
});
