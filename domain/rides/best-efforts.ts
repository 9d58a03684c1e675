// Best mean power over fixed windows of continuous, powered seconds.
import type { JournalSampleEffect } from "./journal-line";
import type { BestEffort } from "./ride-review";

export const windows: readonly number[] = Object.freeze([
  5, 15, 30, 60, 120, 180, 300, 600, 900, 1200, 1800, 2700, 3600,
]);

type PoweredSample = Pick<JournalSampleEffect, "workoutTick" | "powerWatts">;

/**
 * For each window a rolling sum over the last a powered seconds; the run resets at a break index,
 * at a gap in workout ticks, and at a second without power. Only a strictly greater sum replaces
 * the best, so the earliest of equal windows wins.
 */
export function bestEfforts(
  samples: readonly PoweredSample[],
  breaks: ReadonlySet<number> = new Set(),
): BestEffort[] {
  const efforts: BestEffort[] = [];
  for (const seconds of windows) {
    let sum = 0;
    let count = 0;
    let best: { sum: number; start: number } | null = null;
    for (let i = 0; i < samples.length; i++) {
      const sample = samples[i]!;
      const power = sample.powerWatts;
      const continues =
        !breaks.has(i) && (i === 0 || samples[i - 1]!.workoutTick === sample.workoutTick - 1);
      if (!continues || power === undefined) {
        sum = 0;
        count = 0;
      }
      if (power === undefined) continue;
      sum += power;
      count += 1;
      if (count > seconds) {
        sum -= samples[i - seconds]!.powerWatts!;
        count -= 1;
      }
      if (count >= seconds && (best === null || sum > best.sum))
        best = { sum, start: sample.workoutTick + 1 - seconds };
    }
    if (best !== null)
      efforts.push({
        seconds,
        start: best.start,
        watts: Math.round((best.sum / seconds) * 10) / 10,
      });
  }
  return efforts;
}
