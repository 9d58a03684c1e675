// The root layout. At load, once: read the runtime configuration (a malformed one throws
// here), keep the splash up, start the start-up modules, create the navigator (its back-key
// handler is the oldest, so every screen's own handler is asked first) and start loading the
// fonts. It renders nothing until the fonts have loaded or failed to; then the splash fades
// and the account gate shows around the tab layout.
import { useEffect, useState, type ComponentType } from "react";
import type { ClientPlatform } from "../../apps/desktop/web/client-platform";
import type { BackKeyHandler, BackKeySubscription } from "../../apps/desktop/web/platform";
import { getRuntimeConfig } from "../config/runtime-config";
import type { DevLog } from "../config/dev-logger";
import { Box } from "../components/primitives/box";
import { NavigatorProvider } from "../navigation/navigator-context";
import { createNavigatorStore, type NavigatorStore } from "../navigation/navigator-store";
import {
  NO_ACCOUNT_DELETION,
  OpenAccountGate,
  type AccountDeletionSource,
  type AccountGate,
} from "./account-seam";
import { NAVIGATION_THEME } from "./navigation-theme";
import { NO_RIDE, type RidePredicateSource } from "./ride-predicates";
import { NO_SCREENS, type ScreenTable } from "./screen-table";
import { ShellInputsProvider, type ShellInputs } from "./shell-context";
import type { Splash } from "./splash";
import type { StartupModule } from "./startup-modules";
import { TabLayout } from "./tab-layout";
// The shared components' and the theme scopes' sheets go into the app bundle from here.
import "../components/components.css";
import "../theme/scopes.css";

export type FontLoad = () => Promise<{ ok: true } | { ok: false; error: unknown }>;

export interface RootLayoutDependencies {
  /** Where the page was opened; read once. */
  readonly location: { readonly pathname: string; readonly search: string };
  readonly history: Pick<History, "replaceState" | "state">;
  readonly backKeys: {
    addEventListener(eventName: "hardwareBackPress", handler: BackKeyHandler): BackKeySubscription;
  };
  readonly platform: ClientPlatform;
  readonly splash: Splash;
  readonly startup: readonly StartupModule[];
  readonly loadFonts: FontLoad;
  /** The developer log under the tag "fonts". */
  readonly fontsLog: DevLog;
  readonly ride?: RidePredicateSource;
  readonly account?: AccountDeletionSource;
  readonly AccountGate?: AccountGate;
  readonly screens?: ScreenTable;
}

export interface LoadedRootLayout {
  readonly RootLayout: ComponentType;
  readonly navigator: NavigatorStore;
}

function errorName(error: unknown): string {
  if (typeof error === "object" && error !== null && "name" in error) return String(error.name);
  return String(error);
}

export function loadRootLayout(deps: RootLayoutDependencies): LoadedRootLayout {
  getRuntimeConfig();
  deps.splash.preventAutoHide();
  for (const module of deps.startup) module.start();
  const navigator = createNavigatorStore({
    initialHref: `${deps.location.pathname}${deps.location.search}`,
    onHrefChange: (href) => deps.history.replaceState(deps.history.state, "", href),
  });
  deps.backKeys.addEventListener("hardwareBackPress", () => {
    if (!navigator.canGoBack()) return false;
    navigator.back();
    return true;
  });
  const fontsSettled = deps.loadFonts().then(
    (result) => {
      if (!result.ok) deps.fontsLog(`Font loading failed: ${errorName(result.error)}`);
    },
    (error: unknown) => deps.fontsLog(`Font loading failed: ${errorName(error)}`),
  );
  const inputs: ShellInputs = {
    ride: deps.ride ?? NO_RIDE,
    account: deps.account ?? NO_ACCOUNT_DELETION,
    platform: deps.platform,
  };
  const Gate = deps.AccountGate ?? OpenAccountGate;
  const screens = deps.screens ?? NO_SCREENS;
  const leaveTabs = () => navigator.dispatch({ type: "reset" });

  function RootLayout() {
    const [ready, setReady] = useState(false);
    useEffect(() => {
      let live = true;
      void fontsSettled.then(() => live && setReady(true));
      return () => {
        live = false;
      };
    }, []);
    useEffect(() => {
      if (ready) deps.splash.hide();
    }, [ready]);
    if (!ready) return null;
    return (
      <NavigatorProvider store={navigator}>
        <ShellInputsProvider inputs={inputs}>
          <Box
            className="v-shell"
            style={{
              flex: 1,
              minHeight: 0,
              height: "100%",
              background: NAVIGATION_THEME.colors.background,
              color: NAVIGATION_THEME.colors.text,
            }}
          >
            <Gate onLeaveTabs={leaveTabs}>
              <TabLayout screens={screens} />
            </Gate>
          </Box>
        </ShellInputsProvider>
      </NavigatorProvider>
    );
  }
  return { RootLayout, navigator };
}
