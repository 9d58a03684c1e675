// The ride screen's geometry: which layout a window gets, when the compact cockpit goes
// short, and how tall the console's profile plot is.

export type RideLayout = "compact" | "console";

export const CONSOLE_MIN_WIDTH = 600;
export const SHORT_SCROLL_HEIGHT = 580;
const LOW_WINDOW_HEIGHT = 725;
const MAX_PLOT_HEIGHT = 180;

export function rideLayoutOf(windowWidth: number): RideLayout {
  return windowWidth >= CONSOLE_MIN_WIDTH ? "console" : "compact";
}

export function isShortScroll(scrollHeight: number): boolean {
  return scrollHeight < SHORT_SCROLL_HEIGHT;
}

export interface CompactSpacing {
  readonly gap: number;
  readonly paddingTop: number;
  readonly paddingBottom: number;
  readonly paddingSides: number;
  readonly stripHeight: number;
}

export function compactSpacing(short: boolean): CompactSpacing {
  return short
    ? { gap: 6, paddingTop: 4, paddingBottom: 8, paddingSides: 16, stripHeight: 48 }
    : { gap: 10, paddingTop: 8, paddingBottom: 8, paddingSides: 16, stripHeight: 72 };
}

/** Halves round up, as `Math.round` does for positive figures. */
export function consolePlotHeight(windowHeight: number): number {
  const share = windowHeight < LOW_WINDOW_HEIGHT ? 0.13 : 0.18;
  return Math.min(MAX_PLOT_HEIGHT, Math.round(windowHeight * share));
}
