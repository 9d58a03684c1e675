// The five tab entries in bar order (the position is the keyboard shortcut's digit) and the
// routes that hide the bar.
import type { AppIconName } from "../components/icons/icon-glyphs";
import { TAB_HREFS, type TabName } from "../navigation/routes";

export interface TabBarEntry {
  readonly name: TabName;
  readonly href: string;
  readonly icon: AppIconName;
  /** Key path of the label in the interface strings. */
  readonly labelKey: string;
  readonly disabled: boolean;
  readonly raised: boolean;
}

const ENTRIES: readonly Omit<TabBarEntry, "disabled" | "href">[] = [
  { name: "home", icon: "home", labelKey: "tabs.home", raised: false },
  { name: "library", icon: "library", labelKey: "tabs.library", raised: false },
  { name: "ride", icon: "ride", labelKey: "tabs.ride", raised: true },
  { name: "history", icon: "history", labelKey: "history.title", raised: false },
  { name: "settings", icon: "profile", labelKey: "tabs.settings", raised: false },
];

/** While a ride holds navigation, every entry but the ride's is disabled. */
export function tabBarEntries(rideBlocked: boolean): readonly TabBarEntry[] {
  return ENTRIES.map((entry) => ({
    ...entry,
    href: TAB_HREFS[entry.name],
    disabled: rideBlocked && entry.name !== "ride",
  }));
}

const LIBRARY_DETAILS = new Set(["workout", "create-workout", "preflight", "results"]);

/** Takes the route's first two segments, e.g. ["(library)", "workout"]. */
export function routeHidesTabBar(segments: readonly string[]): boolean {
  const [group, screen] = segments;
  if (group === "history") return screen === "[rideId]";
  if (group === "(library)") return screen !== undefined && LIBRARY_DETAILS.has(screen);
  return false;
}
