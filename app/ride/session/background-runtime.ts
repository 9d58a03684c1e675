// Keeps the system awake while a ride is wanted and the page is in front. Every activation and
// deactivation runs on one chain, in order; a failing step does not break the chain, but an
// activation's failure reaches the caller of `rideActive`.
import type { AppStatePort, RuntimeSignal } from "./app-state";
import { mapAppStateToRuntimeSignal } from "./app-state";
import { ACTIVE_RIDE_NOTIFICATION_COPY, type RideNotificationCopy } from "./notification-copy";
import {
  registerStopActionHandler,
  type NotificationState,
  type RideKeepAwake,
  type RideNotifications,
  type RuntimePlatform,
} from "./ride-resources";

export const RUNTIME_TORN_DOWN = "Background runtime is torn down.";

export interface BackgroundRuntimeOptions {
  readonly appState: AppStatePort;
  readonly keepAwake: RideKeepAwake;
  readonly notifications: RideNotifications;
  readonly session: { releaseControlSafely(): Promise<unknown> };
  readonly platform?: RuntimePlatform;
  readonly logger?: (line: string) => void;
  readonly onBackgrounded?: () => void;
  readonly onForegrounded?: () => void;
  readonly onStopRequested?: () => void;
  /** Where a platform's stop action is registered; the desktop's registers nothing. */
  readonly registerStopAction?: (handler: () => void) => () => void;
}

export interface BackgroundRuntime {
  rideActive(copy?: RideNotificationCopy): Promise<NotificationState>;
  rideEnded(): Promise<NotificationState>;
  teardown(): Promise<void>;
}

function detectPlatform(): RuntimePlatform {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (/android/i.test(agent)) return "android";
  if (/iphone|ipad|ipod/i.test(agent)) return "ios";
  return "web";
}

export function createBackgroundRuntime(options: BackgroundRuntimeOptions): BackgroundRuntime {
  const { notifications, keepAwake } = options;
  const platform = options.platform ?? detectPlatform();
  let rideWanted = false;
  let held = false;
  let tornDown = false;
  let stopHandled = false;
  let signal: RuntimeSignal = mapAppStateToRuntimeSignal(options.appState.current());
  let copy: RideNotificationCopy = ACTIVE_RIDE_NOTIFICATION_COPY["es-MX"];
  let chain: Promise<unknown> = Promise.resolve();

  function log(event: string, operation: string): void {
    if (!options.logger) return;
    try {
      options.logger(JSON.stringify({ event, operation }));
    } catch {
      // Logging never breaks the runtime.
    }
  }

  function call(callback: (() => void) | undefined, operation: string): void {
    try {
      callback?.();
    } catch {
      log("operation-error", operation);
    }
  }

  function queue<T>(step: () => Promise<T>): Promise<T> {
    const run = chain.then(step);
    chain = run.catch(() => undefined);
    return run;
  }

  async function activate(): Promise<NotificationState> {
    if (tornDown || !rideWanted || held || signal !== "foregrounded") return notifications.state();
    if (platform === "web") return notifications.state();
    let serviceStarted = false;
    if (platform === "android") {
      log("background-runtime", "foreground-service-start");
      await notifications.startRideService(copy);
      serviceStarted = true;
    }
    try {
      log("background-runtime", "keep-awake-activate");
      await keepAwake.activateRideKeepAwake();
      held = true;
    } catch (error) {
      log("operation-error", "keep-awake-activate");
      if (serviceStarted) await notifications.stopRideService().catch(() => undefined);
      throw error;
    }
    return notifications.state();
  }

  async function deactivate(): Promise<NotificationState> {
    if (!held && notifications.state() === "idle") return "idle";
    log("background-runtime", "keep-awake-deactivate");
    try {
      await Promise.all([notifications.stopRideService(), keepAwake.deactivateRideKeepAwake()]);
    } finally {
      held = false;
    }
    return notifications.state();
  }

  const unsubscribeAppState = options.appState.subscribe((state) => {
    const next = mapAppStateToRuntimeSignal(state);
    if (next === signal) return;
    signal = next;
    if (next === "backgrounded") {
      call(options.onBackgrounded, "background-callback");
      return;
    }
    call(options.onForegrounded, "foreground-callback");
    if (rideWanted) void queue(activate).catch(() => undefined);
  });

  const unregisterStop = (options.registerStopAction ?? registerStopActionHandler)(() => {
    if (!rideWanted || stopHandled) return;
    stopHandled = true;
    rideWanted = false;
    call(options.onStopRequested, "stop-requested");
    void queue(async () => {
      log("background-runtime", "release-control");
      await options.session.releaseControlSafely();
    }).catch(() => undefined);
    void queue(deactivate).catch(() => undefined);
  });

  let teardownRun: Promise<void> | null = null;

  return {
    async rideActive(next) {
      if (tornDown) throw new Error(RUNTIME_TORN_DOWN);
      rideWanted = true;
      stopHandled = false;
      if (next !== undefined) copy = next;
      return queue(activate);
    },
    rideEnded() {
      rideWanted = false;
      stopHandled = true;
      return queue(deactivate);
    },
    teardown() {
      if (teardownRun !== null) return teardownRun.then(() => chain.then(() => undefined));
      tornDown = true;
      rideWanted = false;
      stopHandled = true;
      unsubscribeAppState();
      unregisterStop();
      teardownRun = queue(deactivate).then(() => undefined);
      return teardownRun;
    },
  };
}
