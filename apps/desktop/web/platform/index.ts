// The page's platform facilities. Screens call these; the shims route them to the host.
import type { HostBridge } from "../host/bridge";
import { createAlert } from "./alert";
import { BackKeyRegistry } from "./back-key";
import { createLinking } from "./linking";
import { createShare } from "./share";

export type { AlertButton } from "./alert";
export type { BackKeyEvent, BackKeyHandler, BackKeySubscription } from "./back-key";
export type { ShareResult } from "./share";

let installed: HostBridge | null = null;

/** The bridge the shims installed; throws before they ran. */
export function hostBridge(): HostBridge {
  if (!installed) throw new Error("The platform facilities are not installed");
  return installed;
}

/** Done once by the shims, before anything that calls the facilities is loaded. */
export function installPlatformFacilities(bridge: HostBridge): void {
  installed = bridge;
}

export const Alert = createAlert(hostBridge);
export const Linking = createLinking(hostBridge);
export const Share = createShare(hostBridge);
export const BackHandler = new BackKeyRegistry();
