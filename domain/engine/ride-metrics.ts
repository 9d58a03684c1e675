// The ride's summary figures, built one active second at a time: live by the cockpit from the
// engine's metrics samples, and by the finalizer from the journal samples that survive rewinds.
// Prefix sums of power make every best-window query one pass over its candidate windows, and a
// running 30-second window gives normalized power without a second pass.
import { ftpZoneIndex, immutableZoneSeconds, ZONE_COUNT, type ZoneSeconds } from "../content/zones";

const NORMALIZED_POWER_WINDOW_SECONDS = 30;

export interface ActiveSecondReadings {
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
}

export interface RideMetricsSnapshot {
  readonly activeSeconds: number;
  readonly averagePowerWatts: number | null;
  readonly normalizedPowerWatts: number | null;
  readonly maxPowerWatts: number | null;
  readonly kilojoules: number;
  readonly averageCadenceRpm: number | null;
  readonly maxCadenceRpm: number | null;
  readonly averageHeartRateBpm: number | null;
  readonly maxHeartRateBpm: number | null;
  readonly completionRatio: (plannedSeconds: number) => number;
  readonly intensityFactor: (ftpWatts: number) => number | null;
  readonly tss: (ftpWatts: number) => number | null;
  readonly timeInZoneSeconds: (ftpWatts: number) => ZoneSeconds | null;
  readonly bestRollingAverageWatts: (durationSeconds: number) => number | null;
  readonly bestRollingAverageWattsWithin: (
    durationSeconds: number,
    fromSecond: number,
    toSecond: number,
  ) => number | null;
}

export interface RideMetricsAccumulator {
  addActiveSecond(readings: ActiveSecondReadings): void;
  snapshot(): RideMetricsSnapshot;
}

const isWholeNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value);

export function createRideMetricsAccumulator(): RideMetricsAccumulator {
  let count = 0;
  let powerSum = 0;
  let kilojoules = 0;
  let maxPower = 0;
  let hasPower = false;
  let cadenceSum = 0;
  let cadenceCount = 0;
  let maxCadence = 0;
  let heartRateSum = 0;
  let heartRateCount = 0;
  let maxHeartRate = 0;
  // Append-only, so a snapshot can read the first `count` entries after later seconds arrive.
  const powers: number[] = [];
  const prefix: number[] = [0];
  const window: number[] = [];
  let windowSum = 0;
  let fourthPowerSum = 0;
  let fourthPowerCount = 0;

  function addActiveSecond(readings: ActiveSecondReadings): void {
    const watts = readings.powerWatts ?? 0;
    if (readings.powerWatts !== undefined) hasPower = true;
    count += 1;
    powerSum += watts;
    kilojoules += watts / 1000;
    maxPower = Math.max(maxPower, watts);
    powers.push(watts);
    prefix.push(powerSum);
    window.push(watts);
    windowSum += watts;
    if (window.length > NORMALIZED_POWER_WINDOW_SECONDS) windowSum -= window.shift()!;
    if (window.length === NORMALIZED_POWER_WINDOW_SECONDS) {
      const mean = windowSum / NORMALIZED_POWER_WINDOW_SECONDS;
      const square = mean * mean;
      fourthPowerSum += square * square;
      fourthPowerCount += 1;
    }
    if (readings.cadenceRpm !== undefined) {
      cadenceSum += readings.cadenceRpm;
      cadenceCount += 1;
      maxCadence =
        cadenceCount === 1 ? readings.cadenceRpm : Math.max(maxCadence, readings.cadenceRpm);
    }
    if (readings.heartRateBpm !== undefined) {
      heartRateSum += readings.heartRateBpm;
      heartRateCount += 1;
      maxHeartRate =
        heartRateCount === 1
          ? readings.heartRateBpm
          : Math.max(maxHeartRate, readings.heartRateBpm);
    }
  }

  function snapshot(): RideMetricsSnapshot {
    const seconds = count;
    const normalized =
      fourthPowerCount > 0 && hasPower
        ? Math.sqrt(Math.sqrt(fourthPowerSum / fourthPowerCount))
        : null;
    const intensityFactor = (ftpWatts: number) =>
      normalized === null || !(ftpWatts > 0) ? null : normalized / ftpWatts;
    const bestWithin = (duration: number, from: number, to: number): number | null => {
      if (!isWholeNumber(duration) || !isWholeNumber(from) || !isWholeNumber(to)) return null;
      if (duration <= 0 || from < 0 || to < from || to > seconds || to - from < duration)
        return null;
      let best = -Infinity;
      for (let end = from + duration; end <= to; end++) {
        best = Math.max(best, prefix[end]! - prefix[end - duration]!);
      }
      return best / duration;
    };
    return Object.freeze({
      activeSeconds: seconds,
      averagePowerWatts: hasPower && seconds > 0 ? powerSum / seconds : null,
      normalizedPowerWatts: normalized,
      maxPowerWatts: hasPower ? maxPower : null,
      kilojoules,
      averageCadenceRpm: cadenceCount > 0 ? cadenceSum / cadenceCount : null,
      maxCadenceRpm: cadenceCount > 0 ? maxCadence : null,
      averageHeartRateBpm: heartRateCount > 0 ? heartRateSum / heartRateCount : null,
      maxHeartRateBpm: heartRateCount > 0 ? maxHeartRate : null,
      completionRatio: (plannedSeconds: number) =>
        plannedSeconds === 0 ? 0 : Math.min(1, seconds / plannedSeconds),
      intensityFactor,
      tss: (ftpWatts: number) => {
        const factor = intensityFactor(ftpWatts);
        if (normalized === null || factor === null) return null;
        return ((seconds * normalized * factor) / (3600 * ftpWatts)) * 100;
      },
      timeInZoneSeconds: (ftpWatts: number) => {
        if (!(ftpWatts > 0)) return null;
        const zones = new Array<number>(ZONE_COUNT).fill(0);
        for (let second = 0; second < seconds; second++) {
          zones[ftpZoneIndex((powers[second]! / ftpWatts) * 100)]! += 1;
        }
        return immutableZoneSeconds(zones);
      },
      bestRollingAverageWatts: (duration: number) => bestWithin(duration, 0, seconds),
      bestRollingAverageWattsWithin: bestWithin,
    });
  }

  return { addActiveSecond, snapshot };
}
