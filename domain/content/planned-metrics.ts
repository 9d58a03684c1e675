// Planned metrics of a workout at a given FTP and intensity: what riding it exactly as written
// would give.
import { totalDurationSeconds } from "./ride-content";
import { percentsPerTick, type SegmentedContent, type TargetOptions } from "./targets";
import {
  ftpZoneIndex,
  immutableZoneSeconds,
  ZONE_COUNT,
  type ZoneFocus,
  type ZoneSeconds,
} from "./zones";

const NORMALIZED_POWER_WINDOW_SECONDS = 30;

export function plannedDurationSeconds(content: SegmentedContent): number {
  return totalDurationSeconds(content);
}

/** Σ of each segment's mean percent × its duration: the area under the plan. */
function percentSeconds(content: SegmentedContent): number {
  let area = 0;
  for (const s of content.segments)
    area += ((s.startFtpPercent + s.endFtpPercent) / 2) * s.durationSeconds;
  return area;
}

export function plannedAverageFtpPercent(content: SegmentedContent): number {
  const total = plannedDurationSeconds(content);
  return total === 0 ? 0 : percentSeconds(content) / total;
}

export function plannedPeakFtpPercent(content: SegmentedContent): number {
  let peak = 0;
  for (const s of content.segments) peak = Math.max(peak, s.startFtpPercent, s.endFtpPercent);
  return peak;
}

export function plannedKilojoules(content: SegmentedContent, options: TargetOptions): number {
  return (
    (percentSeconds(content) * ((options.ftpWatts * options.intensityPercent) / 10_000)) / 1000
  );
}

/** Fourth-power mean of the 30-second rolling mean of the planned power; null under 30 seconds. */
export function plannedNormalizedPowerWatts(
  content: SegmentedContent,
  options: TargetOptions,
): number | null {
  const total = plannedDurationSeconds(content);
  if (total < NORMALIZED_POWER_WINDOW_SECONDS) return null;
  const percents = percentsPerTick(content, total);
  const { ftpWatts, intensityPercent } = options;
  const powerAt = (tick: number) => (percents[tick]! * ftpWatts * intensityPercent) / 10_000;
  const window = NORMALIZED_POWER_WINDOW_SECONDS;
  let windowSum = 0;
  let accumulated = 0;
  let count = 0;
  for (let tick = 0; tick < total; tick++) {
    windowSum += powerAt(tick);
    if (tick >= window) windowSum -= powerAt(tick - window);
    if (tick >= window - 1) {
      const mean = windowSum / window;
      const square = mean * mean;
      accumulated += square * square;
      count++;
    }
  }
  return Math.sqrt(Math.sqrt(accumulated / count));
}

export function plannedIntensityFactor(
  content: SegmentedContent,
  options: TargetOptions,
): number | null {
  const normalized = plannedNormalizedPowerWatts(content, options);
  return normalized === null ? null : normalized / options.ftpWatts;
}

export function plannedTss(content: SegmentedContent, options: TargetOptions): number | null {
  const normalized = plannedNormalizedPowerWatts(content, options);
  if (normalized === null) return null;
  const factor = normalized / options.ftpWatts;
  const total = plannedDurationSeconds(content);
  return ((total * normalized * factor) / (3600 * options.ftpWatts)) * 100;
}

export function plannedTimeInZoneSeconds(
  content: SegmentedContent,
  options: { readonly intensityPercent: number },
): ZoneSeconds {
  const total = plannedDurationSeconds(content);
  const percents = percentsPerTick(content, total);
  const seconds = new Array<number>(ZONE_COUNT).fill(0);
  for (let tick = 0; tick < total; tick++) {
    seconds[ftpZoneIndex((percents[tick]! * options.intensityPercent) / 100)]! += 1;
  }
  return immutableZoneSeconds(seconds);
}

/**
 * The zone a workout trains. A workout mostly in Z1 is named by a short hard part (Z7, Z6 or Z5
 * holding at least 5 %); otherwise the busiest zone above Z1 wins, the higher one on a tie.
 */
export function zoneFocus(content: SegmentedContent): ZoneFocus {
  const zones = plannedTimeInZoneSeconds(content, { intensityPercent: 100 });
  const total = plannedDurationSeconds(content);
  let aboveFirst = 0;
  for (let zone = 1; zone < ZONE_COUNT; zone++) aboveFirst += zones[zone]!;
  if (aboveFirst < 0.25 * total) {
    for (const zone of [6, 5, 4]) {
      if (zones[zone]! >= 0.05 * total) return (zone + 1) as ZoneFocus;
    }
    return 1;
  }
  let best = 1;
  for (let zone = 2; zone < ZONE_COUNT; zone++) if (zones[zone]! >= zones[best]!) best = zone;
  return (best + 1) as ZoneFocus;
}
