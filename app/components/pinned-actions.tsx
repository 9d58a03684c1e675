// The action bar pinned to the bottom of a screen, and the inset that lets content scroll
// clear of it.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { colorVar } from "../theme/scope-variables";
import { MaxContentWidth, tabBarReserve } from "../theme/tokens";
import { SAFE_AREA_BOTTOM } from "../theme/window-metrics";
import { PINNED_BAR_BOTTOM_PADDING, pinnedActionsInset } from "./layout-geometry";
import { Box } from "./primitives/box";

export interface PinnedActionsProps {
  readonly notice?: ReactNode;
  readonly onHeight?: (height: number) => void;
  readonly children?: ReactNode;
}

export function PinnedActions({ notice, onHeight, children }: PinnedActionsProps) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || !onHeight) return;
    const report = () => onHeight(element.getBoundingClientRect().height);
    report();
    const observer = new ResizeObserver(report);
    observer.observe(element);
    return () => observer.disconnect();
  }, [onHeight]);
  return (
    <div
      ref={ref}
      className="v-box"
      data-testid="pinned-actions"
      style={{
        position: "absolute",
        left: 0,
        right: 0,
        bottom: 0,
        maxHeight: "60%",
        backgroundColor: colorVar("background"),
        paddingBottom: SAFE_AREA_BOTTOM + tabBarReserve() + PINNED_BAR_BOTTOM_PADDING,
      }}
    >
      <Box style={{ overflowY: "auto", minHeight: 0, flexShrink: 1 }}>
        <Box
          style={{
            width: "100%",
            maxWidth: MaxContentWidth,
            alignSelf: "center",
            paddingLeft: 16,
            paddingRight: 16,
            paddingTop: 8,
            gap: 8,
          }}
        >
          {notice}
          <Box style={{ flexDirection: "row", flexWrap: "wrap", gap: 8 }}>{children}</Box>
        </Box>
      </Box>
    </div>
  );
}

export function PinnedAction({ children }: { readonly children?: ReactNode }) {
  return <Box style={{ flexGrow: 1, flexBasis: 0, maxWidth: "100%" }}>{children}</Box>;
}

/** The inset to leave, and the setter the bar reports its height to. */
export function usePinnedActionsInset(): readonly [number, (height: number) => void] {
  const [height, setHeight] = useState<number | null>(null);
  return [pinnedActionsInset(height), setHeight] as const;
}
