// Pure layout rules: the width class, split panes, library columns and the tab bar's density.

export type LayoutClass = "wide" | "compact";
export type TabBarDensity = "compact" | "regular";

export const WIDE_LAYOUT_MIN_WIDTH = 600;
export const TAB_BAR_REGULAR_MIN_HEIGHT = 500;

const SPLIT_MIN_WIDTH = 680;
const SPLIT_MAX_FONT_SCALE = 1.35;
const LIBRARY_CELL = 158;
const LIBRARY_THREE_MIN_WIDTH = 568;
const TAB_ITEM_MIN_WIDTH = 62;
const TAB_COUNT = 5;

const finiteNonNegative = (value: number) => Number.isFinite(value) && value >= 0;

export function classifyLayoutWidth(width: number): LayoutClass {
  if (!finiteNonNegative(width))
    throw new Error("Layout width must be a finite non-negative number.");
  return width >= WIDE_LAYOUT_MIN_WIDTH ? "wide" : "compact";
}

/** Two panes side by side. */
export function splitPanes(width: number, height: number, fontScale: number): boolean {
  return width > height && width >= SPLIT_MIN_WIDTH && fontScale <= SPLIT_MAX_FONT_SCALE;
}

export function libraryColumns(width: number, fontScale: number): 1 | 2 | 3 {
  const cell = LIBRARY_CELL * Math.max(1, fontScale);
  if (width >= 3 * cell + 24 && width >= LIBRARY_THREE_MIN_WIDTH) return 3;
  if (width >= 2 * cell + 12) return 2;
  return 1;
}

export function classifyTabBarHeight(windowHeight: number): TabBarDensity {
  if (!finiteNonNegative(windowHeight))
    throw new Error("Window height must be a finite non-negative number.");
  return windowHeight < TAB_BAR_REGULAR_MIN_HEIGHT ? "compact" : "regular";
}

export function tabBarDensity(
  windowHeight: number,
  availableWidth: number,
  fontScale = 1,
): TabBarDensity {
  if (classifyTabBarHeight(windowHeight) === "compact") return "compact";
  return availableWidth / TAB_COUNT < TAB_ITEM_MIN_WIDTH * Math.max(1, fontScale)
    ? "compact"
    : "regular";
}
