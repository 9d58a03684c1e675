// Where a seek lands: a pointer position over the profile becomes a tick, rounded to the seek
// step and snapped to a nearby step start; a keyboard nudge moves it by a fixed amount.
export const SEEK_STEP_SECONDS = 5;
export const SEEK_NUDGE_SECONDS = 30;
/** How close, in pixels, a step start pulls a dragged position onto itself. */
export const SEEK_SNAP_PIXELS = 6;

export function clampSeekTick(tick: number, totalSeconds: number): number {
  return Math.min(totalSeconds - 1, Math.max(0, Math.round(tick)));
}

export function seekTickAt(
  x: number,
  width: number,
  totalSeconds: number,
  stepStarts: readonly number[],
): number | null {
  if (width <= 0 || totalSeconds <= 1) return null;
  const position = Math.min(1, Math.max(0, x / width)) * totalSeconds;
  let candidate = Math.round(position / SEEK_STEP_SECONDS) * SEEK_STEP_SECONDS;
  let radius = (SEEK_SNAP_PIXELS * totalSeconds) / width;
  for (const start of stepStarts) {
    const distance = Math.abs(start - position);
    // `<=` so that of two equally near starts the later one wins.
    if (distance <= radius) {
      radius = distance;
      candidate = start;
    }
  }
  return clampSeekTick(candidate, totalSeconds);
}

/** The tick one accessibility increment (+1) or decrement (−1) away from the current value. */
export function nudgeSeekTick(current: number, direction: 1 | -1, totalSeconds: number): number {
  return clampSeekTick(current + direction * SEEK_NUDGE_SECONDS, totalSeconds);
}
