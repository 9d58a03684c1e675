// FIT date_time: whole seconds since 1989-12-31T00:00:00Z; 0xFFFFFFFF is the invalid marker.

export const FIT_EPOCH_MS = 631_065_600_000;
export const MAX_FIT_DATE_TIME = 4_294_967_294;

/** The date_time of a wall-clock millisecond time, rounded to the nearest second. */
export function fitSecondsOf(wallMs: number): number {
  return Math.round((wallMs - FIT_EPOCH_MS) / 1000);
}

/** A decoded time in milliseconds: a number is read as seconds, a Date as its time; else null. */
export function decodedTimeMs(value: unknown): number | null {
  if (value instanceof Date) {
    const ms = value.getTime();
    return Number.isFinite(ms) ? ms : null;
  }
  if (typeof value === "number" && Number.isFinite(value)) return value * 1000;
  return null;
}
