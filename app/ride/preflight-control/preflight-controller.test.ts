import { describe, expect, it } from "vitest";
import { makeClearance, type RideClearance } from "../preflight";
import { ASSESSMENT_WORKOUT, clearedStore } from "../preflight/testing.fixture";
import { fakeAppState } from "../session/testing/fakes";
import { discardOrThrow, followAppActivity } from "./native-preflight-controller";
import { createPreflightController, CLEARANCE_REUSE_MS } from "./preflight-controller";
import { flush, KICKR, preflightHarness, VERSION_ID } from "./testing.fixture";

async function mounted(options: Parameters<typeof preflightHarness>[0] = {}) {
  const h = preflightHarness(options);
  const controller = createPreflightController(VERSION_ID, h.ports);
  await controller.mount();
  await flush();
  return { h, controller };
}

async function withTrainer() {
  const m = await mounted();
  await m.controller.connect(KICKR);
  await flush();
  return m;
}

const control = (m: { controller: { store: { getCheck(id: "control"): unknown } } }) =>
  m.controller.store.getCheck("control");

describe("the live control test", () => {
  it("runs once per connection generation and again after a reconnect", async () => {
    const m = await withTrainer();
    expect(control(m)).toMatchObject({ status: "ok", reason: "ready" });
    expect(m.h.link()).toEqual({ label: "KICKR", connectionGeneration: 1 });
    m.h.radio.set({ heartRate: "idle" });
    await flush();
    expect(m.h.radio.controlTests).toEqual([1]);
    m.h.radio.drop();
    await flush();
    expect(control(m)).toMatchObject({ status: "pending", reason: "control-waiting" });
    m.h.radio.connect();
    await flush();
    expect(m.h.radio.controlTests).toEqual([1, 2]);
    expect(control(m)).toMatchObject({ status: "ok" });
  });

  it.each(["timeout", "fail"] as const)(
    "a %s answer blocks with retry, and the retry runs the test again",
    async (answer) => {
      const m = await mounted();
      m.h.radio.answerControl(answer);
      await m.controller.connect(KICKR);
      await flush();
      expect(control(m)).toMatchObject({
        status: "blocked",
        reason: "control-failed",
        recovery: "retry-control-test",
      });
      m.h.radio.answerControl("indication");
      await m.controller.recover("retry-control-test");
      await flush();
      expect(control(m)).toMatchObject({ status: "ok" });
      expect(m.h.radio.controlTests).toEqual([1, 1]);
    },
  );
});

describe("countdown", () => {
  it("announces 3, 2, 1 once each, then hands over a clearance and goes to the ride", async () => {
    const m = await withTrainer();
    await m.controller.confirmTarget();
    expect(m.controller.store.getSnapshot().countdown.phase).toBe("running");
    for (let k = 0; k < 31; k++) {
      m.controller.tick();
      m.h.advance(100);
    }
    m.controller.tick();
    expect(m.h.feedback).toEqual([
      "haptic 3",
      "announce 3",
      "haptic 2",
      "announce 2",
      "haptic 1",
      "announce 1",
      "haptic 0",
      "announce 0",
    ]);
    expect(m.h.navigations).toEqual([{ kind: "ride", versionId: VERSION_ID }]);
    expect(m.h.clearance()).toMatchObject({
      workoutVersionId: VERSION_ID,
      trainer: { label: "KICKR", connectionGeneration: 1 },
    });
    expect(m.controller.store.getSnapshot().handedOver).toBe(true);
  });

  it.each<[string, (m: Awaited<ReturnType<typeof withTrainer>>) => void]>([
    ["a trainer loss", (m) => m.h.radio.drop()],
    ["a reconnect on a new generation", (m) => m.h.radio.connect()],
    ["a blur", (m) => m.controller.blur()],
    [
      "the page leaving the active state",
      (m) => {
        const app = fakeAppState("active");
        followAppActivity(app, m.controller);
        app.set("background");
      },
    ],
  ])("%s cancels it, and ticks do not restart it", async (_name, interrupt) => {
    const m = await withTrainer();
    await m.controller.confirmTarget();
    m.h.advance(1200);
    m.controller.tick();
    interrupt(m);
    await flush();
    const snapshot = m.controller.store.getSnapshot();
    expect(snapshot.countdown.phase).toBe("cancelled");
    expect(snapshot.confirmed).toBe(false);
    m.h.advance(5000);
    m.controller.tick();
    expect(m.h.navigations).toEqual([]);
    expect(m.h.clearance()).toBeNull();
  });

  it("coming back to the front refreshes without restarting the countdown", async () => {
    const m = await withTrainer();
    const app = fakeAppState("active");
    followAppActivity(app, m.controller);
    await m.controller.confirmTarget();
    app.set("inactive");
    app.set("active");
    await flush();
    expect(m.controller.store.getSnapshot().countdown.phase).toBe("cancelled");
  });

  it("a confirm whose refresh finds a changed FTP does not start", async () => {
    const h = preflightHarness();
    let watts = 250;
    h.ports = {
      ...h.ports,
      currentFtp: () => ({ recordId: "ftp-1", ftpWatts: watts }),
    } as typeof h.ports;
    const controller = createPreflightController(VERSION_ID, h.ports);
    await controller.mount();
    await controller.connect(KICKR);
    await flush();
    watts = 260;
    await controller.confirmTarget();
    expect(controller.store.getSnapshot().countdown.phase).not.toBe("running");
  });
});

describe("reusing a clearance on mount", () => {
  function clearanceAt(wallMs: number, versionId = VERSION_ID): RideClearance {
    const made = makeClearance(versionId, clearedStore().getSnapshot(), wallMs);
    if (made === null) throw new Error("fixture");
    return made;
  }

  it.each([
    [CLEARANCE_REUSE_MS - 1, true],
    [CLEARANCE_REUSE_MS, true],
    [CLEARANCE_REUSE_MS + 1, false],
  ])("%i ms old: reused %s", async (age, reused) => {
    const h = preflightHarness();
    const clearance = clearanceAt(h.wallNow() - age);
    h.session.setClearance(clearance);
    const controller = createPreflightController(VERSION_ID, h.ports);
    await controller.mount();
    await flush();
    expect(controller.store.getSnapshot().handedOver).toBe(reused);
    expect(h.clearance()).toBe(reused ? clearance : null);
    controller.goToRide();
    expect(h.navigations).toEqual(reused ? [{ kind: "ride", versionId: VERSION_ID }] : []);
    // A handed-over controller runs no control test and no actions.
    if (reused) {
      await controller.recover("scan");
      expect(h.radio.calls).toEqual([]);
    }
  });

  it("a clearance for another workout is cleared", async () => {
    const h = preflightHarness();
    h.session.setClearance(clearanceAt(h.wallNow(), "0190a1b2-c3d4-7999-8a9b-0c1d2e3f4a5b"));
    const controller = createPreflightController(VERSION_ID, h.ports);
    await controller.mount();
    expect(h.clearance()).toBeNull();
    expect(controller.store.getSnapshot().handedOver).toBe(false);
  });
});

describe("recovery actions", () => {
  type M = Awaited<ReturnType<typeof mounted>>;
  const cases: [string, () => Promise<M>, (m: M) => Promise<void>, (m: M) => void][] = [
    [
      "back-to-library navigates",
      () => mounted(),
      (m) => m.controller.recover("back-to-library"),
      (m) => expect(m.h.navigations).toEqual([{ kind: "library" }]),
    ],
    [
      "open-settings for a check opens its section",
      () => mounted(),
      (m) => m.controller.recover("open-settings", "ftp"),
      (m) => expect(m.h.navigations).toEqual([{ kind: "settings", section: "ftp" }]),
    ],
    [
      "open-settings without a check opens settings",
      () => mounted(),
      (m) => m.controller.recover("open-settings"),
      (m) => expect(m.h.navigations).toEqual([{ kind: "settings" }]),
    ],
    [
      "open-os-settings opens the system settings",
      () => mounted(),
      (m) => m.controller.recover("open-os-settings"),
      (m) => expect(m.h.calls).toContain("openOsSettings"),
    ],
    [
      "retry-permission asks again",
      () => mounted(),
      (m) => m.controller.recover("retry-permission"),
      (m) => expect(m.h.calls.filter((c) => c === "requestPermission")).toHaveLength(2),
    ],
    [
      "scan searches for trainers for 15 s",
      () => mounted(),
      (m) => m.controller.recover("scan"),
      (m) => expect(m.h.radio.calls).toEqual(["scan trainer 15000"]),
    ],
    [
      "scan-hr searches for straps",
      () => mounted(),
      (m) => m.controller.recover("scan-hr"),
      (m) => expect(m.h.radio.calls).toEqual(["scan heart-rate 15000"]),
    ],
    [
      "scan is refused while a ride owns the session",
      () => mounted({ rideActive: true }),
      (m) => m.controller.recover("scan"),
      (m) => expect(m.h.radio.calls).toEqual([]),
    ],
    [
      "scan is refused while the trainer is connecting",
      async () => {
        const m = await mounted();
        m.h.radio.set({ trainer: "connecting" });
        return m;
      },
      (m) => m.controller.recover("scan"),
      (m) => expect(m.h.radio.calls).toEqual([]),
    ],
    [
      "scan is refused with the adapter off",
      async () => {
        const m = await mounted();
        m.h.radio.set({ adapter: "powered-off" });
        return m;
      },
      (m) => m.controller.recover("scan"),
      (m) => expect(m.h.radio.calls).toEqual([]),
    ],
    [
      "connect connects the remembered trainer with the local scope",
      async () => {
        const m = await mounted();
        m.controller.store.update({ remembered: { id: "a".repeat(64), label: "KICKR" } });
        return m;
      },
      (m) => m.controller.recover("connect"),
      (m) =>
        expect(m.h.radio.calls).toEqual([
          "stopScan",
          "disconnectTrainer",
          "connectTrainer KICKR local",
        ]),
    ],
    [
      "connect without a remembered trainer does nothing",
      () => mounted(),
      (m) => m.controller.recover("connect"),
      (m) => expect(m.h.radio.calls).toEqual([]),
    ],
    [
      "retry-reconnect asks the session",
      () => mounted(),
      (m) => m.controller.recover("retry-reconnect"),
      (m) => expect(m.h.radio.calls).toEqual(["retryReconnect"]),
    ],
    [
      "choose-another forgets the trainer and scans",
      async () => {
        const m = await withTrainer();
        m.h.radio.calls.length = 0;
        return m;
      },
      (m) => m.controller.recover("choose-another"),
      (m) => {
        expect(m.h.radio.calls).toEqual([
          "disconnectTrainer",
          "clearRemembered local",
          "scan trainer 15000",
        ]);
        expect(m.controller.store.getSnapshot()).toMatchObject({
          remembered: null,
          trainerLabel: null,
          connectionGeneration: null,
        });
      },
    ],
    [
      "skip-hr disconnects the strap and forgets it was seen",
      async () => {
        const m = await mounted();
        m.h.radio.set({ heartRate: "ready" });
        return m;
      },
      (m) => m.controller.recover("skip-hr"),
      (m) => {
        expect(m.h.radio.calls).toEqual(["disconnectHeartRate"]);
        expect(m.controller.store.getCheck("heart-rate").reason).toBe("hr-skipped");
      },
    ],
    [
      "ride-without-trainer rides trainerless",
      () => mounted(),
      (m) => m.controller.recover("ride-without-trainer"),
      (m) => {
        expect(m.controller.store.getSnapshot().trainerless).toBe(true);
        expect(m.controller.store.getCheck("trainer").status).toBe("optional-skipped");
      },
    ],
    [
      "ride-without-trainer is refused with a ready trainer",
      () => withTrainer(),
      (m) => m.controller.recover("ride-without-trainer"),
      (m) => expect(m.controller.store.getSnapshot().trainerless).toBe(false),
    ],
    [
      "ride-without-trainer is refused for an FTP assessment",
      async () => {
        const h = preflightHarness();
        h.ports = {
          ...h.ports,
          catalog: () => ({
            getVersion: () => ({ preview: { name: "Ramp" }, content: ASSESSMENT_WORKOUT }),
          }),
        } as typeof h.ports;
        const controller = createPreflightController(VERSION_ID, h.ports);
        await controller.mount();
        await flush();
        return { h, controller };
      },
      (m) => m.controller.recover("ride-without-trainer"),
      (m) => expect(m.controller.store.getSnapshot().trainerless).toBe(false),
    ],
  ];

  it.each(cases)("%s", async (_name, arrange, act, check) => {
    const m = await arrange();
    m.h.radio.calls.length = 0;
    await act(m);
    await flush();
    check(m);
  });
});

describe("recording actions", () => {
  async function withPending() {
    const h = preflightHarness();
    let pending = true;
    h.ports = {
      ...h.ports,
      inspectRecording: async () =>
        pending ? { kind: "sealed", recordingId: "rec-1" } : { kind: "none" },
    } as typeof h.ports;
    const controller = createPreflightController(VERSION_ID, h.ports);
    await controller.mount();
    await flush();
    return { h, controller, settle: () => void (pending = false) };
  }

  it.each([
    ["finalized", { kind: "finalized", rideId: "ride-9" }, null, true],
    ["failed", { kind: "failed", reason: "io" }, "io", false],
    ["none", { kind: "none" }, null, false],
    ["not-sealed", { kind: "not-sealed" }, null, false],
  ] as const)("finalize answering %s", async (_name, answer, failure, navigates) => {
    const m = await withPending();
    m.h.finalizeAnswers(answer);
    if (answer.kind !== "failed") m.settle();
    await m.controller.recover("finalize-recording");
    await flush();
    expect(m.controller.store.getSnapshot().finalizeFailure).toBe(failure);
    expect(m.controller.store.getSnapshot().finalizing).toBe(false);
    expect(m.h.navigations).toEqual(
      navigates ? [{ kind: "results", rideId: "ride-9", from: "preflight" }] : [],
    );
  });

  it("a discard clears the recording check", async () => {
    const m = await withPending();
    m.settle();
    await m.controller.recover("discard-recording");
    await flush();
    expect(m.h.calls).toContain("discard rec-1");
    expect(m.controller.store.getCheck("recording").status).toBe("ok");
  });

  it("an unreadable recording without an id can still be discarded", async () => {
    const h = preflightHarness();
    let unreadable = true;
    h.ports = {
      ...h.ports,
      inspectRecording: async () =>
        unreadable ? { kind: "unreadable", recordingId: null, transient: false } : { kind: "none" },
    } as typeof h.ports;
    const controller = createPreflightController(VERSION_ID, h.ports);
    await controller.mount();
    await flush();
    expect(controller.store.getCheck("recording").status).toBe("blocked");
    unreadable = false;
    await controller.recover("discard-recording");
    await flush();
    expect(h.calls).toContain("discard null");
    expect(controller.store.getCheck("recording").status).toBe("ok");
  });

  it("a refused discard leaves the recording blocked as unreadable", async () => {
    const m = await withPending();
    m.h.failDiscard();
    await m.controller.recover("discard-recording");
    expect(m.controller.store.getCheck("recording")).toMatchObject({
      status: "blocked",
      reason: "recording-unreadable",
      recovery: "discard-recording",
    });
  });

  it.each([
    [true, "resolves"],
    [false, "rejects"],
  ] as const)("the finalizer's discard answering %s %s", async (answer, expected) => {
    const run = discardOrThrow(async () => answer);
    if (expected === "resolves") await expect(run).resolves.toBeUndefined();
    else await expect(run).rejects.toThrow();
  });
});

describe("mount and detach", () => {
  it("detach unsubscribes, stops the scan and detaches from the host once", async () => {
    const m = await withTrainer();
    expect(m.h.radio.listeners.size).toBe(1);
    await m.controller.detach();
    expect(m.h.radio.listeners.size).toBe(0);
    expect(m.h.detaches()).toBe(1);
    expect(m.h.radio.calls.at(-1)).toBe("stopScan");
  });

  it("a detach during the attach gives the attachment back", async () => {
    const h = preflightHarness();
    const controller = createPreflightController(VERSION_ID, h.ports);
    const mounting = controller.mount();
    await controller.detach();
    await mounting;
    expect(h.detaches()).toBe(1);
    expect(h.radio.listeners.size).toBe(0);
  });

  it.each([
    ["ready", { trainerLabel: "NEO", connectionGeneration: 4 }],
    ["idle", { trainerLabel: "NEO", connectionGeneration: null }],
  ] as const)(
    "a session link is taken over on mount with the trainer %s",
    async (trainer, expected) => {
      const h = preflightHarness({ link: { label: "NEO", connectionGeneration: 4 } });
      h.radio.set({ trainer });
      const controller = createPreflightController(VERSION_ID, h.ports);
      await controller.mount();
      expect(controller.store.getSnapshot()).toMatchObject(expected);
      expect(h.link() !== null).toBe(trainer === "ready");
    },
  );
});

describe("the page-wide busy set", () => {
  it("an action running on a session refuses another controller's action on it", async () => {
    const h = preflightHarness();
    const first = createPreflightController(VERSION_ID, h.ports);
    const second = createPreflightController(VERSION_ID, h.ports);
    await first.mount();
    await second.mount();
    await flush();
    let finishDisconnect!: () => void;
    const original = h.radio.ble.disconnectTrainer;
    h.radio.ble.disconnectTrainer = () =>
      new Promise<void>((resolve) => (finishDisconnect = resolve));
    const connecting = first.connect(KICKR);
    await flush();
    h.radio.calls.length = 0;
    await second.recover("scan");
    expect(h.radio.calls).toEqual([]);
    h.radio.ble.disconnectTrainer = original;
    finishDisconnect();
    await connecting;
    await second.recover("scan-hr");
    expect(h.radio.calls).toContain("scan heart-rate 15000");
  });
});
