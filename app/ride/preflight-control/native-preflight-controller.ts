// The desktop's pre-ride ports: the current catalog, the rider's FTP, the host's free space, the
// partition's finalizer, the web view's clocks, vibration and a spoken announcement, and the
// page's activity: leaving the active state cancels the countdown, coming back refreshes.
import { currentCatalog } from "../../catalog/current-catalog";
import { getRuntimeConfig } from "../../config/runtime-config";
import { getCurrentFtp } from "../../../domain/ftp/current-ftp";
import { sha256Text } from "../../../domain/hashing/sha256";
import { hostBridge } from "../../../apps/desktop/web/platform";
import { createLocalFileSystem } from "../../../apps/desktop/web/host/local-file-system";
import { getRiderStoreState } from "../../stores/rider-store";
import { getStrings, STRINGS } from "../../strings";
import type { PreflightFtp } from "../preflight";
import { createAppStatePort, type AppStatePort } from "../session/app-state";
import { ACTIVE_RIDE_NOTIFICATION_COPY } from "../session/notification-copy";
import { getInterfaceLocale } from "../../strings";
import { getRideFinalizer, getRideSessionHost } from "../session/native-ride-session";
import {
  createPreflightController,
  type FinalizeAnswer,
  type PreflightController,
  type PreflightPorts,
} from "./preflight-controller";
import type { PreflightTarget } from "./route-helpers";

export const GO_HAPTIC_PATTERN: readonly number[] = Object.freeze([0, 80, 60, 80]);
export const COUNT_HAPTIC_MS = 35;

/** Vibration pattern of the countdown: a double pulse for the go, a short tap for each number. */
export function hapticPattern(n: number): number | readonly number[] {
  return n === 0 ? GO_HAPTIC_PATTERN : COUNT_HAPTIC_MS;
}

export function announcementText(n: number): string {
  return n === 0 ? (getStrings(getInterfaceLocale()) ?? STRINGS["es-MX"]).preflight.go : String(n);
}

function announceToAssistiveTech(text: string): void {
  if (typeof document === "undefined") return;
  let region = document.getElementById("velandro-announcer");
  if (region === null) {
    region = document.createElement("div");
    region.id = "velandro-announcer";
    region.setAttribute("aria-live", "assertive");
    region.setAttribute("role", "status");
    region.style.position = "absolute";
    region.style.width = "1px";
    region.style.height = "1px";
    region.style.overflow = "hidden";
    region.style.clipPath = "inset(50%)";
    document.body.append(region);
  }
  region.textContent = text;
}

function riderFtp(): PreflightFtp | null {
  const current = getCurrentFtp();
  if (current === null) return null;
  const state = getRiderStoreState();
  const record = state.kind === "ready" ? state.currentFtp : null;
  return {
    recordId: current.recordId,
    ftpWatts: current.ftpWatts,
    ...(record !== null &&
      record.id === current.recordId && {
        source: record.source === "manual" ? "manual" : "assessment",
      }),
  };
}

/** The finalizer's "none" and "not-sealed" are nothing to report; a refused discard is a failure. */
export async function discardOrThrow(discard: () => Promise<boolean>): Promise<void> {
  if (!(await discard())) throw new Error("The recording could not be discarded.");
}

export function createNativePreflightController(
  versionId: string,
  navigate: (target: PreflightTarget) => void,
  host: PreflightPorts["host"] = getRideSessionHost(),
  appState: () => Promise<AppStatePort> = () => createAppStatePort(),
): PreflightController {
  const controller = createPreflightController(versionId, {
    host,
    catalog: () => {
      const state = currentCatalog(getRuntimeConfig().variant);
      return state.kind === "ready" ? state.source : null;
    },
    sha256Text,
    currentFtp: riderFtp,
    availableBytes: () => createLocalFileSystem(hostBridge()).availableBytes(),
    inspectRecording: () => getRideFinalizer().inspectPendingRecording(),
    finalizeRecording: async (id): Promise<FinalizeAnswer> => {
      const outcome = await getRideFinalizer().finalizePendingRide(id);
      return outcome.kind === "finalized" ? { kind: "finalized", rideId: outcome.rideId } : outcome;
    },
    discardRecording: (id) => discardOrThrow(() => getRideFinalizer().discardPendingRecording(id)),
    checkBlePermissions: async () => "not-applicable",
    requestBlePermissions: async () => "not-applicable",
    notificationContent: () => ACTIVE_RIDE_NOTIFICATION_COPY[getInterfaceLocale()],
    now: () => performance.now(),
    wallNow: () => Date.now(),
    haptic: (n) => {
      const pattern = hapticPattern(n);
      navigator.vibrate?.(typeof pattern === "number" ? pattern : [...pattern]);
    },
    announce: (n) => announceToAssistiveTech(announcementText(n)),
    openOsSettings: async () =>
      void (await hostBridge().invoke("privacy_settings", { device: "bluetooth" })),
    navigate,
  });

  let stopListening: (() => void) | null = null;
  let listening = 0;
  return {
    ...controller,
    async mount() {
      const token = ++listening;
      const port = await appState();
      if (token === listening) {
        stopListening?.();
        stopListening = followAppActivity(port, controller);
      }
      await controller.mount();
    },
    async detach() {
      listening++;
      stopListening?.();
      stopListening = null;
      await controller.detach();
    },
  };
}

/** Leaving the active state cancels the countdown; coming back refreshes the checks. */
export function followAppActivity(
  port: AppStatePort,
  controller: Pick<PreflightController, "cancel" | "foreground">,
): () => void {
  return port.subscribe((state) => {
    if (state === "active") void controller.foreground();
    else controller.cancel();
  });
}
