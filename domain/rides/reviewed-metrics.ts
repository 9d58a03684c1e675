// A ride's power figures seen through its review: the average counts only seconds with power.
import type { LocalRide } from "../records/local-ride";
import type { ReviewSummary } from "./ride-review";

/**
 * When the summary's powered seconds differ from the ride's active seconds, the average power is
 * rescaled to the powered seconds and the figures derived from the full power trace (normalized
 * power, intensity factor, TSS) are dropped.
 */
export function reviewedMetrics(ride: LocalRide, summary: ReviewSummary | null): LocalRide {
  if (!summary || summary.valid === ride.activeSeconds) return ride;
  const average = ride.averagePowerWatts;
  return {
    ...ride,
    averagePowerWatts:
      summary.valid === 0 || average === null
        ? null
        : (average * ride.activeSeconds) / summary.valid,
    normalizedPowerWatts: null,
    intensityFactor: null,
    tss: null,
  };
}
