// The navigation shell over stand-ins: the ride's predicates, the account's deletion flag and
// gate, and screens that show where they are, all driven from the test through `window.__shell`. The
// query chooses the platform (`platform=macos`) and a failing font load (`fonts=fail`).
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { recordClientPlatform } from "../../../apps/desktop/web/client-platform";
import type { HostBridge } from "../../../apps/desktop/web/host/bridge";
import { BackHandler } from "../../../apps/desktop/web/platform";
import { installShims } from "../../../apps/desktop/web/shims";
import {
  FocusedOnly,
  useFocusCount,
  useIsFocused,
  useNavigator,
  useRoute,
} from "../../../app/navigation/navigator-context";
import { ROUTES, type RouteName } from "../../../app/navigation/routes";
import { loadRootLayout } from "../../../app/shell/root-layout";
import type { RidePredicateSource } from "../../../app/shell/ride-predicates";
import type { AccountDeletionSource, AccountGate } from "../../../app/shell/account-seam";
import type { ScreenTable } from "../../../app/shell/screen-table";
import { createDocumentSplash } from "../../../app/shell/splash";
import { documentFontRegistry, FONT_FACES, loadFontFaces } from "../../../app/theme/fonts";

const query = new URLSearchParams(location.search);
const platform = query.get("platform") === "macos" ? "macos" : "windows";
recordClientPlatform(window, platform);

const bridge: HostBridge = {
  invoke: async (command) => {
    throw new Error(`Command ${command} not found`);
  },
  createChannel: () => {
    throw new Error("no channels here");
  },
};
installShims({ window, document, bridge });

function observable<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

const ride = observable({ blocks: false, hides: false });
const gateView = observable<"tabs" | "sign-in">("tabs");

/** A gate that shows the tabs or a stand-in for the sign-in screen, as the test says. */
const SwitchableGate: AccountGate = ({ children, onLeaveTabs }) => {
  const view = useSyncExternalStore(gateView.subscribe, gateView.get);
  const shown = useRef(view);
  useEffect(() => {
    if (shown.current === "tabs" && view !== "tabs") onLeaveTabs();
    shown.current = view;
  }, [view, onLeaveTabs]);
  return view === "tabs" ? children : <div data-gate="sign-in" />;
};
const deleting = observable(false);
const rideSource: RidePredicateSource = {
  subscribe: ride.subscribe,
  blocksNavigation: () => ride.get().blocks,
  hidesTabBar: () => ride.get().hides,
  canShowRideStart: () => !ride.get().blocks,
};
const accountSource: AccountDeletionSource = {
  subscribe: deleting.subscribe,
  deleting: deleting.get,
};

/** A screen that says where it is, with a text field, a dialog it shows only while focused,
 * and a link further down its stack. */
function probeScreen(name: RouteName) {
  return function Probe() {
    const route = useRoute();
    const focused = useIsFocused();
    const focusCount = useFocusCount();
    const navigator = useNavigator();
    const [typed, setTyped] = useState("");
    const [sheet, setSheet] = useState(false);
    return (
      <div
        data-probe={name}
        data-focused={String(focused)}
        data-focus-count={focusCount}
        data-params={JSON.stringify(route.params)}
      >
        <input aria-label="field" value={typed} onChange={(e) => setTyped(e.target.value)} />
        <button type="button" onClick={() => setSheet(true)}>
          sheet
        </button>
        <button type="button" onClick={() => navigator.push("/workout/v1")}>
          detail
        </button>
        {sheet && (
          <FocusedOnly>
            <div role="dialog" aria-modal="true" aria-label="sheet">
              <button type="button" onClick={() => setSheet(false)}>
                close
              </button>
            </div>
          </FocusedOnly>
        )}
      </div>
    );
  };
}

const screens: ScreenTable = Object.fromEntries(
  ROUTES.filter((route) => query.get("screens") !== "none").map((route) => [
    route.name,
    probeScreen(route.name),
  ]),
);

const log: string[] = [];
const faces =
  query.get("fonts") === "fail"
    ? FONT_FACES.map((face, i) => (i === 0 ? { ...face, url: "/fonts/missing.woff2" } : face))
    : FONT_FACES;

const { RootLayout, navigator } = loadRootLayout({
  location,
  history,
  backKeys: BackHandler,
  platform,
  splash: createDocumentSplash(document),
  startup: [],
  loadFonts: () => loadFontFaces(documentFontRegistry(document), faces),
  fontsLog: (line) => log.push(`fonts ${line}`),
  ride: rideSource,
  account: accountSource,
  AccountGate: SwitchableGate,
  screens,
});

Object.assign(window, {
  __shell: {
    setRide: (blocks: boolean, hides: boolean) => ride.set({ blocks, hides }),
    setDeleting: (value: boolean) => deleting.set(value),
    setGate: (view: "tabs" | "sign-in") => gateView.set(view),
    backKeys: BackHandler,
    navigator,
    log,
  },
});

createRoot(document.getElementById("root")!).render(<RootLayout />);
