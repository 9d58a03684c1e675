// Pure sizes of the shared components, kept apart so they can be checked at their edges.

/** A stat grid narrower than this stacks one figure to a row. */
export function statGridStacks(width: number, fontScale: number): boolean {
  return width < 306 * fontScale;
}

/** An inline field takes the whole row when three would not fit beside the side margins. */
export function inlineFieldTakesRow(windowWidth: number, fontScale: number): boolean {
  return (windowWidth - 80) / 3 < 92 * fontScale;
}

/** Filled share of a meter's track; nothing when the total is 0 or less. */
export function meterFraction(value: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(Math.max(value / total, 0), 1);
}

export const PINNED_BAR_BOTTOM_PADDING = 16;

/** The inset a scrolling screen leaves below its content for the pinned bar. */
export function pinnedActionsInset(measuredHeight: number | null): number {
  return (measuredHeight ?? 56 + 8 + PINNED_BAR_BOTTOM_PADDING) + 24;
}

export interface ProfileBarsGeometry {
  readonly heights: readonly number[];
  /** Height of the 100 % line above the bottom. */
  readonly ftpLine: number;
}

export function profileBarsGeometry(
  percents: readonly number[],
  height: number,
): ProfileBarsGeometry {
  const scale = Math.max(150, 1.05 * Math.max(0, ...percents));
  return {
    heights: percents.map((percent) => Math.max(3, (percent / scale) * height)),
    ftpLine: (100 / scale) * height,
  };
}

export interface ProfileBarGeometry {
  readonly height: number;
  readonly opacity: number;
}

/** Bars of a 100-high chart whose tallest value reaches 90. */
export function profileGeometry(values: readonly number[]): readonly ProfileBarGeometry[] {
  const largest = Math.max(1, ...values);
  return values.map((value) => ({
    height: value <= 0 ? 0 : Math.max(2, (value / largest) * 90),
    opacity: 0.2 + (0.8 * value) / largest,
  }));
}

export const PROFILE_TOUCHING_BARS = 60;
