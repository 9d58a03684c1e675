// The desktop tab bar: the wordmark, then one tab item per entry. A disabled item is drawn
// dimmed and does nothing; pressing any other item navigates to its href, which for the tab
// already selected dismisses its stack back to the first screen.
import type { MouseEvent } from "react";
import { AppMarkArt } from "../components/art/pictures";
import { AppIcon } from "../components/icons/app-icon";
import { useAccessibility } from "../components/primitives/accessibility";
import { useNavigator } from "../navigation/navigator-context";
import type { TabName } from "../navigation/routes";
import { useStrings } from "../strings";
import { valueAt } from "../strings/tree";
import { Colors } from "../theme/colors";
import { FontFamily } from "../theme/tokens";
import { fontOf } from "../components/themed-text";
import { useWindowSize } from "../theme/window-metrics";
import { shortcutPrefix } from "./shortcuts";
import { useShellInputs } from "./shell-context";
import { tabBarEntries, type TabBarEntry } from "./tab-entries";

/** Below this window width the wordmark shows its image only. */
export const WORDMARK_TEXT_MIN_WIDTH = 1060;

function itemColor(entry: TabBarEntry, selected: boolean): string {
  if (entry.raised) return Colors.brisa.onAccent;
  if (selected) return Colors.brisa.onBrand;
  return Colors.ride.textSecondary;
}

function TabItem({
  entry,
  number,
  selected,
}: {
  entry: TabBarEntry;
  number: number;
  selected: boolean;
}) {
  const navigator = useNavigator();
  const strings = useStrings();
  const { platform } = useShellInputs();
  const label = String(valueAt(strings, entry.labelKey) ?? "");
  const { attributes, hint } = useAccessibility({
    accessibilityLabel: label,
    accessibilityHint: `${shortcutPrefix(platform)}${number}`,
  });
  const color = itemColor(entry, selected);
  const press = (event: MouseEvent) => {
    event.preventDefault();
    if (!entry.disabled) navigator.navigate(entry.href);
  };
  return (
    <a
      role="tab"
      className={["v-tab-item", entry.raised && "v-tab-raised"].filter(Boolean).join(" ")}
      href={entry.disabled ? undefined : entry.href}
      tabIndex={0}
      aria-selected={selected}
      aria-disabled={entry.disabled || undefined}
      data-tab={entry.name}
      onClick={press}
      {...attributes}
    >
      <AppIcon name={entry.icon} size={19} color={color} />
      <span style={{ ...fontOf(FontFamily.semiBold), fontSize: 15, color }}>{label}</span>
      {hint}
    </a>
  );
}

export function TabBar({
  selected,
  rideBlocked,
}: {
  readonly selected: TabName;
  readonly rideBlocked: boolean;
}) {
  const narrow = useWindowSize().width < WORDMARK_TEXT_MIN_WIDTH;
  return (
    <div className="v-box v-tab-bar">
      <div className="v-box" style={{ flexDirection: "row", alignItems: "center" }}>
        <div className="v-box" aria-hidden="true" style={{ width: 68, height: 68 }}>
          <AppMarkArt />
        </div>
        {!narrow && (
          <span
            className="v-wordmark"
            style={{
              ...fontOf(FontFamily.extraBold),
              color: "#FFFFFF",
              fontSize: 22,
              letterSpacing: -0.8,
            }}
          >
            Velandro
          </span>
        )}
      </div>
      <div className="v-box" role="tablist" style={{ flexDirection: "row", gap: 6 }}>
        {tabBarEntries(rideBlocked).map((entry, index) => (
          <TabItem
            key={entry.name}
            entry={entry}
            number={index + 1}
            selected={entry.name === selected}
          />
        ))}
      </div>
    </div>
  );
}
