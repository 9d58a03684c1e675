// The driver behind the pre-ride checks: keeps the checks current from the static probes and
// the BLE session, runs one live control test per trainer connection, carries out the rider's
// recovery actions, runs the countdown and hands the ride a clearance. Every asynchronous step
// re-checks the mount generation after each wait and drops its result when it changed.
import { ENGINE_COUNTDOWN_MS } from "../../../domain/engine";
import type { BleCandidate, BleRole, BleSession, BleSessionEvent } from "../../../ftms";
import {
  createCountdown,
  createPreflightStore,
  evaluate,
  makeClearance,
  preflightCheck,
  refreshBleChecks,
  refreshStaticChecks,
  settingsSectionFor,
  type CheckId,
  type CheckRecovery,
  type PreflightFtp,
  type PreflightStore,
  type StaticCheckPorts,
} from "../preflight";
import type { RideSession } from "../session/ride-session";
import type { PreflightTarget } from "./route-helpers";
import { testTrainerControl } from "./test-trainer-control";

export type PermissionAnswer = "granted" | "denied" | "denied-permanently" | "not-applicable";

export type FinalizeAnswer =
  | { readonly kind: "finalized"; readonly rideId: string }
  | { readonly kind: "failed"; readonly reason: "io" | "store" | "invalid-recording" }
  | { readonly kind: "none" }
  | { readonly kind: "not-sealed" };

export type PreflightSession = Pick<
  RideSession,
  "ble" | "notifications" | "getClearance" | "setClearance" | "getTrainerLink" | "setTrainerLink"
> & { readonly ride: { isActive(): boolean } };

export interface PreflightPorts extends StaticCheckPorts {
  readonly host: { attach(): Promise<{ session: PreflightSession; detach(): void }> };
  readonly log?: (line: string) => void;
  readonly finalizeRecording: (recordingId: string) => Promise<FinalizeAnswer>;
  /** Rejects when the recording could not be discarded. */
  readonly discardRecording: (recordingId: string | null) => Promise<void>;
  readonly checkBlePermissions: () => Promise<PermissionAnswer>;
  readonly requestBlePermissions: () => Promise<PermissionAnswer>;
  readonly notificationContent: () => unknown;
  readonly now: () => number;
  readonly wallNow: () => number;
  readonly haptic: (n: number) => void;
  readonly announce: (n: number) => void;
  readonly openOsSettings: () => Promise<void> | void;
  readonly navigate: (target: PreflightTarget) => void;
  /** Tests swap the live control test; the default is the real one. */
  readonly testTrainerControl?: (ble: BleSession) => Promise<boolean>;
}

export const CLEARANCE_REUSE_MS = 10_000;
export const PREFLIGHT_SCAN_MS = 15_000;
export const REMEMBER_SCOPE = "local";

export type PreflightAction =
  | "back-to-library"
  | "open-settings"
  | "open-os-settings"
  | "retry-permission"
  | "discard-recording"
  | "recheck-recording"
  | "finalize-recording"
  | "ride-without-trainer"
  | "scan"
  | "scan-hr"
  | "connect"
  | "retry-reconnect"
  | "choose-another"
  | "retry-control-test"
  | "skip-hr";

/** The BLE sessions a pre-ride action is running on, shared by every controller of the page. */
const busySessions = new Set<BleSession>();

export interface PreflightController {
  readonly store: PreflightStore;
  mount(): Promise<void>;
  detach(): Promise<void>;
  refresh(): Promise<void>;
  requestNotifications(): Promise<void>;
  foreground(): Promise<void>;
  confirmTarget(): Promise<void>;
  goToRide(): void;
  cancel(): void;
  blur(): void;
  tick(): void;
  scan(role: BleRole): Promise<void>;
  connect(candidate: BleCandidate, role?: BleRole): Promise<void>;
  recover(action: CheckRecovery | PreflightAction, checkId?: CheckId): Promise<void>;
}

export function createPreflightController(
  versionId: string,
  ports: PreflightPorts,
): PreflightController {
  const store = createPreflightStore(ports.log);
  const countdown = createCountdown(ports.now);
  const runTest = ports.testTrainerControl ?? testTrainerControl;
  let active = false;
  let mounted = false;
  let mountComplete = false;
  let mountGeneration = 0;
  let refreshCounter = 0;
  let heartRateWasConnected = false;
  let lastTestedGeneration: number | null = null;
  let runningTest: Promise<void> | null = null;
  let confirming = false;
  let foregroundRefreshing = false;
  let lastAnnounced: number | null = null;
  let countdownToken = 0;
  let focusToken = 0;
  let attachment: { session: PreflightSession; detach(): void } | null = null;
  let unsubscribeBle: (() => void) | null = null;
  let permissionReason: PermissionAnswer | null = null;

  const session = () => attachment?.session ?? null;
  const rideOwns = () => session()?.ride.isActive() === true;
  const snapshot = () => store.getSnapshot();
  const ok = (id: CheckId) => store.checkStatus(id) === "ok";

  function cancel(): void {
    countdownToken++;
    store.update({ countdown: countdown.cancel(), confirmed: false });
  }

  function recheck(): void {
    if (!evaluate(snapshot().checks).canConfirmTarget) cancel();
  }

  function synchronizeBle(): void {
    const s = session();
    if (s === null) return;
    const state = s.ble.state();
    const { handedOver } = snapshot();
    if (
      state.trainer === "idle" ||
      state.trainer === "reconnect-exhausted" ||
      state.trainer === "torn-down"
    ) {
      if (!handedOver && !rideOwns()) s.setTrainerLink(null);
      store.update({ connectionGeneration: null });
    }
    if (state.heartRate === "ready") heartRateWasConnected = true;
    refreshBleChecks(s.ble, store, heartRateWasConnected);
    if (!ok("trainer") || !ok("adapter")) {
      lastTestedGeneration = null;
      store.check(preflightCheck("control", "pending", "control-waiting"));
    }
    recheck();
  }

  function runControlTest(): Promise<void> | null {
    if (runningTest !== null) return runningTest;
    const s = session();
    const generation = snapshot().connectionGeneration;
    if (!mounted || s === null || rideOwns() || snapshot().handedOver) return null;
    if (generation === null || !ok("trainer") || !ok("adapter")) return null;
    lastTestedGeneration = generation;
    const capabilities = s.ble.capabilities();
    const startedMount = mountGeneration;
    store.check(preflightCheck("control", "pending", "control-testing"));
    recheck();
    const run = (async () => {
      const passed = await runTest(s.ble).catch(() => false);
      if (mountGeneration !== startedMount) return;
      const same =
        snapshot().connectionGeneration === generation &&
        ok("trainer") &&
        s.ble.capabilities() === capabilities;
      store.check(
        !same
          ? preflightCheck("control", "pending", "control-waiting")
          : passed
            ? preflightCheck("control", "ok", "ready")
            : preflightCheck("control", "blocked", "control-failed", "retry-control-test"),
      );
      recheck();
    })();
    runningTest = run;
    void run.finally(() => {
      if (runningTest === run) runningTest = null;
      if (
        mounted &&
        mountGeneration === startedMount &&
        ok("trainer") &&
        snapshot().connectionGeneration !== lastTestedGeneration
      ) {
        void runControlTest();
      }
    });
    return run;
  }

  function onBleEvent(event: BleSessionEvent): void {
    if (!mounted) return;
    const s = session();
    if (event.type === "connection" && event.role === "trainer" && s !== null) {
      const connected = event.status === "connected";
      const label = snapshot().trainerLabel;
      if (!snapshot().handedOver && !rideOwns()) {
        s.setTrainerLink(
          connected && label !== null
            ? { label, connectionGeneration: event.connectionGeneration }
            : null,
        );
      }
      const generation = connected ? event.connectionGeneration : null;
      if (generation !== snapshot().connectionGeneration) cancel();
      store.update({ connectionGeneration: generation, ...(connected && { trainerless: false }) });
    } else if (event.type === "trainer-capabilities") {
      lastTestedGeneration = null;
      cancel();
    }
    synchronizeBle();
    if (ok("trainer") && snapshot().connectionGeneration !== lastTestedGeneration) {
      void runControlTest();
    }
  }

  async function refresh(): Promise<void> {
    const counter = ++refreshCounter;
    const startedMount = mountGeneration;
    const ftpBefore = snapshot().ftp;
    const ftpNow = await Promise.resolve()
      .then(() => ports.currentFtp())
      .catch(() => null);
    if (differentFtp(ftpBefore, ftpNow)) cancel();
    const hashBefore = snapshot().content?.contentHash ?? null;
    await refreshStaticChecks(
      versionId,
      ports,
      store,
      () => mounted && mountGeneration === startedMount && refreshCounter === counter,
    );
    if (mountGeneration !== startedMount) return;
    if (
      differentFtp(ftpBefore, snapshot().ftp) ||
      (snapshot().content?.contentHash ?? null) !== hashBefore
    ) {
      cancel();
    }
    synchronizeBle();
    recheck();
  }

  async function permission(mode: "request" | "read"): Promise<void> {
    const startedMount = mountGeneration;
    let answer: PermissionAnswer = await (
      mode === "request" ? ports.requestBlePermissions() : ports.checkBlePermissions()
    ).catch(() => "denied" as const);
    if (mountGeneration !== startedMount) return;
    if (mode === "read" && answer === "denied" && permissionReason === "denied-permanently") {
      answer = "denied-permanently";
    }
    permissionReason = answer;
    store.check(
      answer === "granted" || answer === "not-applicable"
        ? preflightCheck("ble-permission", "ok", answer)
        : preflightCheck(
            "ble-permission",
            "blocked",
            answer,
            answer === "denied-permanently" ? "open-os-settings" : "retry-permission",
          ),
    );
    synchronizeBle();
  }

  async function notificationsCheck(mode: "request" | "read"): Promise<void> {
    const s = session();
    if (s === null) return;
    const startedMount = mountGeneration;
    const answer = await (
      mode === "request"
        ? s.notifications.requestPermission(ports.notificationContent())
        : s.notifications.readPermission()
    ).catch(() => "notification-denied");
    if (mountGeneration !== startedMount) return;
    store.check(
      answer === "idle"
        ? preflightCheck("notification", "pending", "checking")
        : answer === "active"
          ? preflightCheck("notification", "ok", "ready")
          : preflightCheck("notification", "warning", "notification-denied", "open-os-settings"),
    );
    recheck();
  }

  function announceNumber(n: number): void {
    if (lastAnnounced === n) return;
    lastAnnounced = n;
    try {
      ports.haptic(n);
    } catch {
      // Feedback is best effort.
    }
    try {
      ports.announce(n);
    } catch {
      // Feedback is best effort.
    }
  }

  function usable(): PreflightSession | null {
    const s = session();
    if (!mounted || s === null || snapshot().handedOver || rideOwns()) return null;
    if (!ok("ble-permission") || s.ble.state().adapter !== "powered-on") return null;
    return s;
  }

  function busy(ble: BleSession): boolean {
    const state = ble.state();
    return (
      busySessions.has(ble) ||
      state.trainer === "connecting" ||
      state.trainer === "discovering" ||
      state.heartRate === "connecting"
    );
  }

  function leaveTrainerless(role: BleRole): void {
    if (role === "trainer" && snapshot().trainerless) {
      store.update({ trainerless: false });
      synchronizeBle();
    }
  }

  async function scan(role: BleRole): Promise<void> {
    cancel();
    leaveTrainerless(role);
    const s = usable();
    if (s === null || busy(s.ble)) return;
    await s.ble.scan(role, PREFLIGHT_SCAN_MS).catch(() => undefined);
    if (mounted) synchronizeBle();
    else await s.ble.stopScan().catch(() => undefined);
  }

  async function connect(candidate: BleCandidate, role: BleRole = "trainer"): Promise<void> {
    cancel();
    leaveTrainerless(role);
    const s = usable();
    if (s === null || busy(s.ble)) return;
    busySessions.add(s.ble);
    try {
      await s.ble.stopScan();
      if (role === "trainer") {
        store.update({ trainerLabel: candidate.label, connectionGeneration: null });
        await s.ble.disconnectTrainer();
        if (!mounted || session() !== s) return;
        s.setTrainerLink({ label: candidate.label, connectionGeneration: null });
        await s.ble.connectTrainer(candidate, REMEMBER_SCOPE);
      } else {
        await s.ble.connectHeartRate(candidate);
      }
    } catch {
      // The session reports what happened through its events.
    } finally {
      busySessions.delete(s.ble);
    }
    if (mounted) synchronizeBle();
  }

  async function runAction(action: CheckRecovery | PreflightAction, checkId?: CheckId) {
    const s = session();
    switch (action) {
      case "back-to-library":
        ports.navigate({ kind: "library" });
        return;
      case "open-settings":
        ports.navigate(
          checkId === undefined
            ? { kind: "settings" }
            : { kind: "settings", section: settingsSectionFor(checkId) },
        );
        return;
      case "open-os-settings":
        await ports.openOsSettings();
        return;
      case "retry-permission":
        await permission("request");
        return;
      case "discard-recording": {
        // An unreadable recording may have no id; the finalizer discards it all the same.
        await ports.discardRecording(snapshot().pendingRecordingId);
        if (!mounted) return;
        store.update({ finalizeFailure: null });
        await refresh();
        return;
      }
      case "recheck-recording":
        await refresh();
        return;
      case "finalize-recording": {
        const id = snapshot().pendingRecordingId;
        if (snapshot().finalizing || id === null) return;
        const startedMount = mountGeneration;
        const startedFocus = focusToken;
        store.update({ finalizing: true });
        store.check(preflightCheck("recording", "pending", "recording-finalizing"));
        let answer: FinalizeAnswer;
        try {
          answer = await ports.finalizeRecording(id);
        } finally {
          store.update({ finalizing: false });
        }
        if (!mounted || mountGeneration !== startedMount || focusToken !== startedFocus) return;
        store.update({ finalizeFailure: answer.kind === "failed" ? answer.reason : null });
        if (answer.kind === "finalized") {
          ports.navigate({ kind: "results", rideId: answer.rideId, from: "preflight" });
        }
        await refresh();
        return;
      }
      case "ride-without-trainer":
        if (rideOwns() || ok("trainer")) return;
        if (snapshot().content?.ftpAssessmentProtocol !== undefined) return;
        await s?.ble.stopScan().catch(() => undefined);
        store.update({ trainerless: true });
        synchronizeBle();
        return;
      case "scan":
        await scan("trainer");
        return;
      case "scan-hr":
        await scan("heart-rate");
        return;
      case "connect": {
        const remembered = snapshot().remembered;
        if (remembered !== null) {
          await connect({ ...remembered, role: "trainer" } as unknown as BleCandidate, "trainer");
        }
        return;
      }
      case "retry-reconnect": {
        const u = usable();
        if (u !== null && !busy(u.ble)) u.ble.retryReconnect();
        return;
      }
      case "choose-another": {
        const u = usable();
        if (u === null || busy(u.ble)) return;
        busySessions.add(u.ble);
        try {
          await u.ble.disconnectTrainer();
          await u.ble.clearRememberedTrainer(REMEMBER_SCOPE);
          store.update({ remembered: null, trainerLabel: null, connectionGeneration: null });
        } finally {
          busySessions.delete(u.ble);
        }
        if (mounted && session() === u) await scan("trainer");
        return;
      }
      case "retry-control-test":
        await runControlTest();
        return;
      case "skip-hr":
        heartRateWasConnected = false;
        if (!rideOwns()) await s?.ble.disconnectHeartRate();
        synchronizeBle();
        return;
    }
  }

  async function recover(action: CheckRecovery | PreflightAction, checkId?: CheckId) {
    cancel();
    if (!mounted || snapshot().handedOver) return;
    try {
      await runAction(action, checkId);
    } catch {
      if (action === "discard-recording") {
        store.check(
          preflightCheck("recording", "blocked", "recording-unreadable", "discard-recording"),
        );
      } else if (action === "finalize-recording") {
        await refresh();
      } else {
        synchronizeBle();
      }
    }
  }

  async function mount(): Promise<void> {
    if (active) return;
    active = true;
    mounted = true;
    const startedMount = ++mountGeneration;
    const staticRefresh = refresh().catch(() => undefined);
    const permissionRequest = permission("request").catch(() => undefined);
    try {
      const attached = await ports.host.attach();
      if (!mounted || mountGeneration !== startedMount) {
        attached.detach();
        return;
      }
      attachment = attached;
      const s = attached.session;
      const clearance = s.getClearance();
      const fresh =
        clearance !== null &&
        clearance.workoutVersionId === versionId &&
        ports.wallNow() - clearance.clearedAtWallMs <= CLEARANCE_REUSE_MS;
      if (fresh) {
        heartRateWasConnected = clearance.heartRateConnected;
        store.update({ handedOver: true, trainerless: clearance.trainer === null });
        store.check(preflightCheck("control", "ok", "ready"));
        store.check(
          clearance.notification === "active"
            ? preflightCheck("notification", "ok", "ready")
            : preflightCheck("notification", "warning", "notification-denied", "open-os-settings"),
        );
      } else {
        s.setClearance(null);
      }
      const link = s.getTrainerLink();
      store.update({
        trainerLabel: link?.label ?? null,
        connectionGeneration: link?.connectionGeneration ?? null,
      });
      unsubscribeBle = s.ble.subscribe(onBleEvent);
      synchronizeBle();
      if (!fresh) {
        const remembered = await s.ble.loadRememberedTrainer(REMEMBER_SCOPE).catch(() => null);
        if (mountGeneration !== startedMount) return;
        store.update({ remembered: remembered ?? null });
        synchronizeBle();
        await permissionRequest;
        if (mountGeneration !== startedMount) return;
        await notificationsCheck("request");
        if (snapshot().connectionGeneration !== lastTestedGeneration) void runControlTest();
      }
    } catch {
      if (mountGeneration === startedMount) {
        store.check(preflightCheck("trainer", "blocked", "probe-failed"));
      }
    } finally {
      await Promise.all([staticRefresh, permissionRequest]);
      if (mountGeneration === startedMount) mountComplete = true;
    }
  }

  async function detach(): Promise<void> {
    cancel();
    mounted = false;
    active = false;
    mountComplete = false;
    mountGeneration++;
    unsubscribeBle?.();
    unsubscribeBle = null;
    const attached = attachment;
    await attached?.session.ble.stopScan().catch(() => undefined);
    await runningTest?.catch(() => undefined);
    if (attachment === attached) attachment = null;
    attached?.detach();
  }

  return {
    store,
    mount,
    detach,
    refresh,
    requestNotifications: () => notificationsCheck("request"),
    async foreground() {
      if (!mounted || !mountComplete || attachment === null || foregroundRefreshing) return;
      if (snapshot().handedOver) return;
      foregroundRefreshing = true;
      try {
        cancel();
        await permission("read");
        await notificationsCheck("read");
        await refresh();
      } finally {
        foregroundRefreshing = false;
      }
    },
    async confirmTarget() {
      if (confirming || !mounted || snapshot().handedOver) return;
      if (countdown.state().phase === "running") return;
      if (!evaluate(snapshot().checks).canConfirmTarget) return;
      confirming = true;
      try {
        const token = countdownToken;
        await refresh();
        if (token !== countdownToken) return;
        if (!evaluate(snapshot().checks).canConfirmTarget) return;
        if (snapshot().firstTargetWatts === null) return;
        lastAnnounced = null;
        store.update({ confirmed: true, countdown: countdown.start() });
        announceNumber(ENGINE_COUNTDOWN_MS / 1000);
      } finally {
        confirming = false;
      }
    },
    goToRide() {
      if (mounted && snapshot().handedOver) ports.navigate({ kind: "ride", versionId });
    },
    cancel,
    blur() {
      focusToken++;
      cancel();
    },
    tick() {
      if (!mounted || countdown.state().phase !== "running") return;
      const left = Math.max(0, Math.ceil((countdown.state().endsAtMs! - ports.now()) / 1000));
      if (left === lastAnnounced) return;
      recheck();
      if (countdown.state().phase !== "running") return;
      const state = countdown.tick();
      store.update({ countdown: state });
      if (state.phase === "finished") {
        const clearance = makeClearance(versionId, snapshot(), ports.wallNow());
        const s = session();
        if (clearance === null || s === null) {
          cancel();
          return;
        }
        s.setClearance(clearance);
        store.update({ handedOver: true });
        announceNumber(0);
        ports.navigate({ kind: "ride", versionId });
      } else {
        announceNumber(Math.ceil(state.remainingMs / 1000));
      }
    },
    scan,
    connect,
    recover,
  };
}

function differentFtp(a: PreflightFtp | null, b: PreflightFtp | null): boolean {
  return (
    (a?.recordId ?? null) !== (b?.recordId ?? null) ||
    (a?.ftpWatts ?? null) !== (b?.ftpWatts ?? null)
  );
}
