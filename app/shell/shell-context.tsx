// The shell's inputs from the rest of the app, and the hooks that read them.
import {
  createContext,
  useContext,
  useEffect,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import type { ClientPlatform } from "../../apps/desktop/web/client-platform";
import { routeDefinition } from "../navigation/routes";
import { focusedEntry } from "../navigation/navigator-store";
import { useNavigatorState } from "../navigation/navigator-context";
import { tabBarDensity, type TabBarDensity } from "../theme/layout-rules";
import { MaxContentWidth, Spacing, tabBarReserve } from "../theme/tokens";
import { FONT_SCALE, useWindowSize } from "../theme/window-metrics";
import { NO_ACCOUNT_DELETION, type AccountDeletionSource } from "./account-seam";
import { NO_RIDE, type RidePredicateSource } from "./ride-predicates";
import { routeHidesTabBar } from "./tab-entries";

export interface ShellInputs {
  readonly ride: RidePredicateSource;
  readonly account: AccountDeletionSource;
  readonly platform: ClientPlatform;
}

const ShellContext = createContext<ShellInputs>({
  ride: NO_RIDE,
  account: NO_ACCOUNT_DELETION,
  platform: "windows",
});

export function ShellInputsProvider({
  inputs,
  children,
}: {
  readonly inputs: ShellInputs;
  readonly children?: ReactNode;
}) {
  return <ShellContext.Provider value={inputs}>{children}</ShellContext.Provider>;
}

export function useShellInputs(): ShellInputs {
  return useContext(ShellContext);
}

export function useRideNavigationBlocked(): boolean {
  const { ride } = useShellInputs();
  return useSyncExternalStore(ride.subscribe, ride.blocksNavigation, ride.blocksNavigation);
}

export function useAccountDeleting(): boolean {
  const { account } = useShellInputs();
  return useSyncExternalStore(account.subscribe, account.deleting, account.deleting);
}

export function useTabBarHidden(): boolean {
  const { ride } = useShellInputs();
  const rideHides = useSyncExternalStore(ride.subscribe, ride.hidesTabBar, ride.hidesTabBar);
  const state = useNavigatorState();
  const segments = routeDefinition(focusedEntry(state).route).segments.slice(0, 2);
  return rideHides || routeHidesTabBar(segments);
}

export interface TabBarLayout {
  readonly side: number;
  readonly density: TabBarDensity;
}

/** The bar's side margin and density for a window; before hydration, the compact default. */
export function tabBarLayout(
  size: { readonly width: number; readonly height: number } | null,
  fontScale = FONT_SCALE,
): TabBarLayout {
  if (!size) return { side: Spacing.three, density: "compact" };
  const side = Math.max(Spacing.three, (size.width - MaxContentWidth) / 2);
  const available = size.width - 2 * (side + Spacing.two + 1);
  return { side, density: tabBarDensity(size.height, available, fontScale) };
}

function useHydrated(): boolean {
  const [hydrated, setHydrated] = useState(false);
  useEffect(() => setHydrated(true), []);
  return hydrated;
}

export function useTabBarLayout(): TabBarLayout {
  const size = useWindowSize();
  return tabBarLayout(useHydrated() ? size : null);
}

export function useTabBarReserve(): number {
  const hidden = useTabBarHidden();
  const { density } = useTabBarLayout();
  return hidden ? 0 : tabBarReserve(density);
}
