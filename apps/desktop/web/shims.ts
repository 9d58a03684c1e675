// Everything the page needs from its host before the application renders: the platform
// facilities, the document language, the back key and the reload keys.
import "./styles/global.css";
import { getCockpitStore } from "../../../app/ride/cockpit";
import { getCockpitIntentPort } from "../../../app/ride/session/cockpit-intent-port";
import { getRideSessionHost } from "../../../app/ride/session/native-ride-session";
import { getInterfaceLocale, subscribeInterfaceLocale } from "../../../app/strings";
import { createCloseGuard } from "./close-guard";
import { dialogOpen } from "./dialog-open";
import { editable } from "./editable";
import type { HostBridge } from "./host/bridge";
import { currentWindow, type AppWindow } from "./host/webview-bridge";
import { BackHandler, installPlatformFacilities } from "./platform";
import type { BackKeyRegistry } from "./platform/back-key";

export interface ShimTarget {
  readonly window: Window;
  readonly document: Document;
  readonly bridge: HostBridge;
  readonly backKeys?: BackKeyRegistry;
  /** The window whose close request is guarded; the host's own window when left out. */
  readonly appWindow?: AppWindow;
}

function insideHost(win: Window): boolean {
  const handlers = (win as { webkit?: { messageHandlers?: Record<string, unknown> } }).webkit
    ?.messageHandlers;
  return handlers?.velandroFramework !== undefined;
}

/** Keeps the window while a ride runs or saves; see the guard for the rules. */
export function guardWindowClose(appWindow: AppWindow, bridge: HostBridge): Promise<void> {
  const guard = createCloseGuard({
    snapshot: () => getCockpitStore().getSnapshot(),
    intentPort: getCockpitIntentPort,
    confirm: (args) => bridge.invoke("confirm_action", { ...args }),
    releaseHost: () => getRideSessionHost().release(),
    destroyWindow: () => appWindow.destroy(),
    locale: getInterfaceLocale,
  });
  // A failed release or destroy keeps the window; the next close request tries again.
  return appWindow
    .onCloseRequested(() => void guard().catch(() => undefined))
    .then(() => undefined);
}

function followInterfaceLocale(document: Document): void {
  const apply = () => {
    document.documentElement.lang = getInterfaceLocale();
  };
  apply();
  subscribeInterfaceLocale(apply);
}

/** Escape acts as the back key unless something else already has it. */
export function backKeyListener(document: Document, backKeys: BackKeyRegistry) {
  return (event: KeyboardEvent): void => {
    if (event.key !== "Escape" || event.repeat || event.defaultPrevented) return;
    if (editable(event.target) || dialogOpen(document)) return;
    if (backKeys.dispatch(event.timeStamp)) event.preventDefault();
  };
}

export function isReloadKey(event: KeyboardEvent): boolean {
  if (event.key === "F5") return true;
  return (event.key === "r" || event.key === "R") && (event.ctrlKey || event.metaKey);
}

let installed = false;

/** Runs once for the page's lifetime; nothing here is ever removed. */
export function installShims(target: ShimTarget): void {
  if (installed) return;
  installed = true;
  const backKeys = target.backKeys ?? BackHandler;
  followInterfaceLocale(target.document);
  installPlatformFacilities(target.bridge);
  target.window.addEventListener("keydown", backKeyListener(target.document, backKeys));
  const appWindow =
    target.appWindow ?? (insideHost(target.window) ? currentWindow(target.window) : null);
  if (appWindow !== null) void guardWindowClose(appWindow, target.bridge).catch(() => undefined);
  target.window.addEventListener(
    "keydown",
    (event) => {
      if (isReloadKey(event)) event.preventDefault();
    },
    true,
  );
}
