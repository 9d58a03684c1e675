// One tab's screens. Every entry of the stack stays mounted, the ones below the top hidden, so
// a lower screen keeps what the rider typed or scrolled; only the top of the selected tab is
// focused. Stack screens with a header get the back button and their title.
import type { ReactNode } from "react";
import { Box } from "../components/primitives/box";
import { fontOf } from "../components/themed-text";
import type { NavigatorEntry } from "../navigation/navigator-store";
import { ScreenProvider } from "../navigation/navigator-context";
import type { TabName } from "../navigation/routes";
import { useStrings } from "../strings";
import { valueAt } from "../strings/tree";
import { useTheme } from "../theme/theme-scope";
import { FontFamily, Spacing } from "../theme/tokens";
import type { ScreenTable } from "./screen-table";
import { StackBack } from "./stack-back";
import { STACKS, type StackScreenOptions } from "./stack-options";
import { TabScreen } from "./tab-screen";

function StackHeader({ options, fallback }: { options: StackScreenOptions; fallback: string }) {
  const strings = useStrings();
  const theme = useTheme();
  const title = options.titleKey ? String(valueAt(strings, options.titleKey) ?? "") : "";
  return (
    <Box
      className="v-stack-header"
      style={{
        flexDirection: "row",
        alignItems: "center",
        gap: Spacing.two,
        minHeight: 56,
        paddingInline: Spacing.two,
        background: theme.background,
        color: theme.text,
      }}
    >
      <StackBack fallback={fallback} />
      <span
        role="heading"
        aria-level={1}
        style={{ ...fontOf(FontFamily.bold), fontSize: 18, color: theme.text }}
      >
        {title}
      </span>
    </Box>
  );
}

function StackScreen({
  tab,
  entry,
  visible,
  focused,
  screens,
}: {
  tab: TabName;
  entry: NavigatorEntry;
  visible: boolean;
  focused: boolean;
  screens: ScreenTable;
}): ReactNode {
  const theme = useTheme();
  const stack = STACKS[tab];
  const options = stack?.screens[entry.route];
  const Screen = screens[entry.route];
  return (
    <Box
      className="v-screen"
      data-testid={`screen-${entry.key}`}
      hidden={!visible}
      style={{ flex: 1, minHeight: 0, background: theme.background }}
    >
      <ScreenProvider place={{ entry, focused }}>
        {stack && options?.header && <StackHeader options={options} fallback={stack.fallback} />}
        <Box style={{ flex: 1, minHeight: 0 }}>{Screen ? <Screen /> : null}</Box>
      </ScreenProvider>
    </Box>
  );
}

export function TabStack({
  tab,
  stack,
  selected,
  screens,
}: {
  readonly tab: TabName;
  readonly stack: readonly NavigatorEntry[];
  readonly selected: boolean;
  readonly screens: ScreenTable;
}) {
  return (
    <Box
      className="v-tab-content"
      data-testid={`tab-${tab}`}
      hidden={!selected}
      style={{ flex: 1, minHeight: 0 }}
    >
      <TabScreen>
        {stack.map((entry, index) => {
          const top = index === stack.length - 1;
          return (
            <StackScreen
              key={entry.key}
              tab={tab}
              entry={entry}
              visible={top}
              focused={top && selected}
              screens={screens}
            />
          );
        })}
      </TabScreen>
    </Box>
  );
}
