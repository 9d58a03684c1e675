// Everything the page needs from its host before the application renders: the platform
// facilities, the document language, the back key and the reload keys.
import "./styles/global.css";
import { getInterfaceLocale, subscribeInterfaceLocale } from "../../../app/strings";
import { dialogOpen } from "./dialog-open";
import { editable } from "./editable";
import type { HostBridge } from "./host/bridge";
import { BackHandler, installPlatformFacilities } from "./platform";
import type { BackKeyRegistry } from "./platform/back-key";

export interface ShimTarget {
  readonly window: Window;
  readonly document: Document;
  readonly bridge: HostBridge;
  readonly backKeys?: BackKeyRegistry;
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
  // The window's close guard registers here once the ride session exists to guard.
  target.window.addEventListener(
    "keydown",
    (event) => {
      if (isReloadKey(event)) event.preventDefault();
    },
    true,
  );
}
