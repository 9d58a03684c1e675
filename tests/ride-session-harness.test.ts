// The ride session over the headless host and its simulated trainer: the session host builds a
// session over the real Bluetooth bridge, the pre-ride controller connects the trainer and runs
// the live control test, keep-awake goes to the host, and the window-close path releases the
// host and tears everything down.
import { describe, expect, it } from "vitest";
import { createTransport } from "../apps/desktop/web/ble/transport";
import { createCloseGuard } from "../apps/desktop/web/close-guard";
import { createCockpitStore } from "../app/ride/cockpit";
import { createPreflightController } from "../app/ride/preflight-control/preflight-controller";
import { staticPorts, VERSION_ID } from "../app/ride/preflight/testing.fixture";
import { getCockpitIntentPort } from "../app/ride/session/cockpit-intent-port";
import { buildRideSession } from "../app/ride/session/build-ride-session";
import { desktopRideResources } from "../app/ride/session/ride-resources";
import { createRideSessionHost } from "../app/ride/session/ride-session-host";
import { fakeAppState } from "../app/ride/session/testing/fakes";
import { createTimerRegistry } from "../app/ride/session/timer-registry";
import { createBleSession, type BleSession } from "../ftms";
import { harnessAvailable, startHarness } from "./support/harness";

async function until(check: () => boolean, timeoutMs = 8000): Promise<void> {
  const started = Date.now();
  while (!check()) {
    if (Date.now() - started > timeoutMs) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describe.runIf(harnessAvailable())("ride session through the headless host", () => {
  it("connects, tests control, asks the host for keep-awake and is torn down by a close", async () => {
    const host = await startHarness({ args: ["--sim", "happy-ride"] });
    const keepAwakeCalls: unknown[] = [];
    const timers = createTimerRegistry();
    let ble: BleSession | null = null;
    let rideActive = false;
    try {
      const invoke = async (command: string, args: Record<string, unknown>) => {
        if (command === "keep_awake") keepAwakeCalls.push(args);
        return host.invoke(command, args);
      };
      const sessionHost = createRideSessionHost(() =>
        buildRideSession({
          partitionReady: () => true,
          createTransport: () => createTransport(host),
          createBle: (transport) =>
            (ble = createBleSession({ transport, now: () => performance.now(), timers })),
          resources: () => desktopRideResources(invoke, "windows"),
          appState: async () => fakeAppState("active"),
          createController: () => ({
            isActive: () => rideActive,
            stopFromNotification: () => {},
            teardown: async () => {},
          }),
        }),
      );
      const navigations: unknown[] = [];
      const preflight = createPreflightController(VERSION_ID, {
        ...staticPorts(),
        host: sessionHost,
        finalizeRecording: async () => ({ kind: "none" }),
        discardRecording: async () => {},
        checkBlePermissions: async () => "not-applicable",
        requestBlePermissions: async () => "not-applicable",
        notificationContent: () => null,
        now: () => performance.now(),
        wallNow: () => Date.now(),
        haptic: () => {},
        announce: () => {},
        openOsSettings: () => {},
        navigate: (target) => void navigations.push(target),
      });
      await preflight.mount();
      const session = sessionHost.current()!;
      await until(() => session.ble.state().adapter === "powered-on");
      await preflight.recover("scan");
      await until(() => session.ble.candidates("trainer").length > 0);
      await preflight.connect(session.ble.candidates("trainer")[0]!);
      await until(() => preflight.store.getCheck("control").status === "ok");
      expect(session.getTrainerLink()).toMatchObject({ connectionGeneration: 1 });

      // The harness places no keep-awake facility, so the host refuses: the ride start must
      // see the refusal and nothing may stay held.
      rideActive = true;
      await expect(session.runtime.rideActive()).rejects.toBe("busy");
      await session.runtime.rideEnded();
      rideActive = false;
      expect(keepAwakeCalls).toEqual([{ active: true }]);

      await preflight.detach();
      const cockpit = createCockpitStore();
      let destroyed = 0;
      const close = createCloseGuard({
        snapshot: () => cockpit.getSnapshot(),
        intentPort: getCockpitIntentPort,
        confirm: async () => true,
        releaseHost: () => sessionHost.release(),
        destroyWindow: async () => void destroyed++,
        locale: () => "en",
      });
      expect(await close()).toBe("closed");
      expect(destroyed).toBe(1);
      expect(sessionHost.current()).toBeNull();
      expect(ble!.state().trainer).toBe("torn-down");
      await until(() => timers.pending() === 0);
    } finally {
      await host.close();
    }
  }, 30_000);
});
