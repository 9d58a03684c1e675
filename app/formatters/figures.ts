// How durations, clocks, targets and metrics are written. Every input is in seconds, watts or
// percent as named.

/** The text for any missing figure. */
export const ABSENT_FIGURE = "\u2014";

const NBSP = "\u00a0";

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** Minutes and seconds with no hour part: 3600 is "60:00". */
export function formatDuration(seconds: number): string {
  const n = Math.max(0, Math.floor(seconds));
  return `${Math.floor(n / 60)}:${twoDigits(n % 60)}`;
}

/** h:mm:ss from one hour on, else m:ss. */
export function formatClock(seconds: number): string {
  const n = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(n / 3600);
  if (hours > 0) return `${hours}:${twoDigits(Math.floor((n % 3600) / 60))}:${twoDigits(n % 60)}`;
  return `${Math.floor(n / 60)}:${twoDigits(n % 60)}`;
}

/** For whole, non-negative seconds: no hour part and no clamping. */
export function clock(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${twoDigits(seconds % 60)}`;
}

export function metricValue(value: number | null, decimals = 0): string {
  return value === null ? ABSENT_FIGURE : value.toFixed(decimals);
}

/** "250 W · 80 %FTP", or "80 %FTP" without watts; no-break spaces before "W" and "%FTP". */
export function formatTarget(watts: number | null, percent: number): string {
  const share = `${Math.round(percent)}${NBSP}%FTP`;
  return watts === null ? share : `${Math.round(watts)}${NBSP}W · ${share}`;
}
