// The review summary of a ride, computed from its journal: per-segment and 10-second statistics,
// best efforts, changes of intensity and mode, time in power zones, aerobic drift, and how many
// seconds had power and met their target.
import { ZONE_COUNT, ftpZoneIndex } from "../content/zones";
import { bestEfforts } from "./best-efforts";
import type { JournalSampleEffect, ReplayedJournalLine } from "./journal-line";
import { withoutOverwrittenSamples } from "./overwritten-samples";
import type { IntervalStatistic, ReviewChange, ReviewSummary } from "./ride-review";

/** Wall-clock silence between two samples beyond which the effort is no longer continuous. */
export const MAX_CONTINUOUS_GAP_MS = 1500;
const TRACE_BUCKET_SECONDS = 10;
const DRIFT_MIN_SAMPLES = 1200;
const DRIFT_MIN_SHARE = 0.9;

export interface SegmentSpan {
  readonly startTick: number;
  readonly durationSeconds: number;
}

export function meetsTarget(sample: JournalSampleEffect): boolean {
  return (
    sample.powerWatts !== undefined &&
    Math.abs(sample.powerWatts - sample.targetWatts) <= 0.05 * sample.targetWatts
  );
}

const roundedMean = (values: readonly number[]): number | null =>
  values.length === 0 ? null : Math.round(values.reduce((a, b) => a + b, 0) / values.length);

const present = (values: readonly (number | undefined)[]): number[] =>
  values.filter((value): value is number => value !== undefined);

function statistic(
  samples: readonly JournalSampleEffect[],
  start: number,
  duration: number,
): IntervalStatistic {
  return {
    start,
    duration,
    active: samples.length,
    valid: samples.filter((s) => s.powerWatts !== undefined).length,
    matched: samples.filter(meetsTarget).length,
    target: roundedMean(samples.map((s) => s.targetWatts)),
    watts: roundedMean(present(samples.map((s) => s.powerWatts))),
    rpm: roundedMean(present(samples.map((s) => s.cadenceRpm))),
    bpm: roundedMean(present(samples.map((s) => s.heartRateBpm))),
  };
}

/** Statistics of consecutive spans, each taking the samples from a cursor while below its end. */
function spanStatistics(
  samples: readonly JournalSampleEffect[],
  spans: readonly SegmentSpan[],
): IntervalStatistic[] {
  let cursor = 0;
  return spans.map(({ startTick, durationSeconds }) => {
    const from = cursor;
    while (cursor < samples.length && samples[cursor]!.workoutTick < startTick + durationSeconds)
      cursor += 1;
    return statistic(samples.slice(from, cursor), startTick, durationSeconds);
  });
}

function traceSpans(samples: readonly JournalSampleEffect[]): SegmentSpan[] {
  const ticks = samples.length === 0 ? 0 : samples[samples.length - 1]!.workoutTick + 1;
  const spans: SegmentSpan[] = [];
  for (let n = 0; TRACE_BUCKET_SECONDS * n < ticks; n++) {
    const startTick = TRACE_BUCKET_SECONDS * n;
    spans.push({ startTick, durationSeconds: Math.min(TRACE_BUCKET_SECONDS, ticks - startTick) });
  }
  return spans;
}

/** Power per heartbeat of a half, or null when too few of its seconds carry both above 0. */
function efficiency(half: readonly JournalSampleEffect[]): number | null {
  const used = half.filter((s) => (s.powerWatts ?? 0) > 0 && (s.heartRateBpm ?? 0) > 0);
  if (used.length < DRIFT_MIN_SHARE * half.length) return null;
  const power = used.reduce((total, s) => total + s.powerWatts!, 0);
  const heart = used.reduce((total, s) => total + s.heartRateBpm!, 0);
  return power / heart;
}

export function aerobicDrift(samples: readonly JournalSampleEffect[]): number | null {
  if (samples.length < DRIFT_MIN_SAMPLES) return null;
  const middle = Math.floor(samples.length / 2);
  const first = efficiency(samples.slice(0, middle));
  const second = efficiency(samples.slice(middle));
  if (first === null || second === null || first === 0) return null;
  return Math.round(1000 * (1 - second / first)) / 10;
}

export function summarize(
  content: { readonly segments: readonly SegmentSpan[] },
  ftpWatts: number,
  lines: readonly ReplayedJournalLine[],
): ReviewSummary {
  const samples: JournalSampleEffect[] = [];
  const breaks = new Set<number>();
  const zones: number[] = Array.from({ length: ZONE_COUNT }, () => 0);
  const changes: ReviewChange[] = [];
  let previousWallMs = 0;
  for (const { wallMs, effect } of withoutOverwrittenSamples(lines)) {
    if (effect.kind === "journalEvent") {
      if (effect.event === "paused" || effect.event === "jumped") breaks.add(samples.length);
      continue;
    }
    if (wallMs - previousWallMs > MAX_CONTINUOUS_GAP_MS) breaks.add(samples.length);
    previousWallMs = wallMs;
    const previous = samples[samples.length - 1];
    if (
      !previous ||
      previous.intensityPercent !== effect.intensityPercent ||
      previous.ergOn !== effect.ergOn ||
      effect.workoutTick !== previous.workoutTick + 1
    )
      changes.push({
        tick: effect.workoutTick,
        intensity: effect.intensityPercent,
        target: effect.targetWatts,
        erg: effect.ergOn ? 1 : 0,
      });
    samples.push(effect);
    if (effect.powerWatts !== undefined)
      zones[ftpZoneIndex((effect.powerWatts / ftpWatts) * 100)]! += 1;
  }
  return {
    intervals: spanStatistics(samples, content.segments),
    trace: spanStatistics(samples, traceSpans(samples)),
    best: bestEfforts(samples, breaks),
    changes,
    zones,
    drift: aerobicDrift(samples),
    valid: zones.reduce((a, b) => a + b, 0),
    matched: samples.filter(meetsTarget).length,
  };
}
