// The tab layout: the bar (unless hidden), the tab shortcuts and the ride lock, and below the
// bar the tabs' stacks. A tab's stack is mounted from its first visit on and stays mounted.
import { useEffect } from "react";
import { dialogOpen } from "../../apps/desktop/web/dialog-open";
import { editable } from "../../apps/desktop/web/editable";
import { Box } from "../components/primitives/box";
import { useNavigator, useNavigatorState } from "../navigation/navigator-context";
import type { TabName } from "../navigation/routes";
import type { ScreenTable } from "./screen-table";
import {
  useAccountDeleting,
  useRideNavigationBlocked,
  useShellInputs,
  useTabBarHidden,
} from "./shell-context";
import { shortcutHref } from "./shortcuts";
import { TabBar } from "./tab-bar";
import { TabStack } from "./tab-stack";
import "./shell.css";

const TAB_ORDER: readonly TabName[] = ["home", "library", "ride", "history", "settings"];

/** Listens for the tab shortcuts while `active`. */
function useTabShortcuts(active: boolean): void {
  const navigator = useNavigator();
  const { platform } = useShellInputs();
  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const href = shortcutHref(event, {
        platform,
        editable,
        dialogOpen: () => dialogOpen(document),
      });
      if (href === null) return;
      event.preventDefault();
      navigator.navigate(href);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, navigator, platform]);
}

export function TabLayout({ screens }: { readonly screens: ScreenTable }) {
  const navigator = useNavigator();
  const state = useNavigatorState();
  const rideBlocked = useRideNavigationBlocked();
  const hidden = useTabBarHidden();
  const deleting = useAccountDeleting();
  useEffect(() => {
    navigator.dispatch({ type: "setBackBehavior", backBehavior: rideBlocked ? "none" : "history" });
  }, [navigator, rideBlocked]);
  useTabShortcuts(!rideBlocked && !hidden && !deleting);
  return (
    <Box style={{ flex: 1, minHeight: 0, height: "100%" }}>
      {!hidden && <TabBar selected={state.tab} rideBlocked={rideBlocked} />}
      <Box style={{ flex: 1, minHeight: 0 }}>
        {TAB_ORDER.filter((tab) => state.stacks[tab].length > 0).map((tab) => (
          <TabStack
            key={tab}
            tab={tab}
            stack={state.stacks[tab]}
            selected={tab === state.tab}
            screens={screens}
          />
        ))}
      </Box>
    </Box>
  );
}
