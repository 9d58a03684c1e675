import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  createRideMetricsAccumulator,
  type EngineEffect,
  type JournalSampleEffect,
  type MetricsSampleEffect,
  type RideMetricsSnapshot,
} from "../../../domain/engine";
import { ridingState } from "../../../domain/engine/fixtures";
import { createCockpitStore } from "./cockpit-store";
import { driveRide } from "./testing/ride-driver";

type Step =
  | { readonly kind: "ride"; readonly seconds: number; readonly powerWatts: number | undefined }
  | { readonly kind: "rewindInterval" | "skipInterval" }
  | { readonly kind: "seekTo"; readonly tick: number };

const stepArbitrary: fc.Arbitrary<Step> = fc.oneof(
  {
    weight: 3,
    arbitrary: fc.record({
      kind: fc.constant("ride" as const),
      seconds: fc.integer({ min: 1, max: 15 }),
      powerWatts: fc.option(fc.integer({ min: 0, max: 400 }), { nil: undefined }),
    }),
  },
  fc.record({ kind: fc.constantFrom("rewindInterval" as const, "skipInterval" as const) }),
  fc.record({ kind: fc.constant("seekTo" as const), tick: fc.integer({ min: 0, max: 179 }) }),
);

/**
 * The samples a replay from the start keeps: read from the end, a sample counts only while its
 * ordinal is below every later sample's ordinal and every later jump's active seconds. Journal
 * and metrics samples come in pairs, one pair per closed second.
 */
function survivors(effects: readonly EngineEffect[]) {
  const pairs: { journal: JournalSampleEffect; metrics?: MetricsSampleEffect }[] = [];
  const marks: ({ jumped: number } | { pair: number })[] = [];
  for (const effect of effects) {
    if (effect.kind === "journalSample") {
      marks.push({ pair: pairs.length });
      pairs.push({ journal: effect });
    } else if (effect.kind === "metricsSample") {
      pairs[pairs.length - 1]!.metrics = effect;
    } else if (effect.kind === "journalEvent" && effect.event === "jumped") {
      marks.push({ jumped: effect.activeSeconds });
    }
  }
  let limit = Infinity;
  const kept: typeof pairs = [];
  for (let i = marks.length - 1; i >= 0; i--) {
    const mark = marks[i]!;
    if ("jumped" in mark) limit = Math.min(limit, mark.jumped);
    else {
      const pair = pairs[mark.pair]!;
      if (pair.journal.activeSecondOrdinal < limit) kept.push(pair);
      limit = Math.min(limit, pair.journal.activeSecondOrdinal);
    }
  }
  return kept.reverse();
}

const figures = (m: RideMetricsSnapshot) => ({
  activeSeconds: m.activeSeconds,
  averagePowerWatts: m.averagePowerWatts,
  normalizedPowerWatts: m.normalizedPowerWatts,
  maxPowerWatts: m.maxPowerWatts,
  kilojoules: m.kilojoules,
  averageCadenceRpm: m.averageCadenceRpm,
  tss: m.tss(200),
  best5: m.bestRollingAverageWatts(5),
  zones: m.timeInZoneSeconds(200),
});

const withoutTrailingNulls = (list: readonly (number | null)[]) => {
  let end = list.length;
  while (end > 0 && list[end - 1] === null) end -= 1;
  return list.slice(0, end);
};

describe("after rewinds the cockpit matches a replay from the start", () => {
  it("metrics, actual power and trace hold only the seconds that survive", () => {
    fc.assert(
      fc.property(fc.array(stepArbitrary, { minLength: 1, maxLength: 25 }), (steps) => {
        const store = createCockpitStore();
        const driver = driveRide(store, ridingState());
        let now = 1000;
        for (const step of steps) {
          if (driver.state().phase !== "riding") break;
          if (step.kind === "ride") {
            driver.pedal(now, step.seconds, {
              cadenceRpm: 85,
              ...(step.powerWatts !== undefined && { powerWatts: step.powerWatts }),
            });
            now += 1000 * step.seconds;
          } else {
            driver.event({ ...step, monotonicMs: now } as Parameters<typeof driver.event>[0]);
          }
        }
        const kept = survivors(driver.effects());
        const replay = createRideMetricsAccumulator();
        const actual: (number | null)[] = [];
        for (const { journal, metrics } of kept) {
          const { kind: _, ...readings } = metrics!;
          replay.addActiveSecond(readings);
          while (actual.length < journal.workoutTick) actual.push(null);
          actual[journal.workoutTick] = journal.powerWatts ?? null;
        }
        const snapshot = store.getSnapshot();
        expect(figures(snapshot.metrics!)).toEqual(figures(replay.snapshot()));
        expect(withoutTrailingNulls(snapshot.actualByTick)).toEqual(withoutTrailingNulls(actual));
        const tail = kept.slice(kept.length - snapshot.trace.length);
        expect(snapshot.trace).toEqual(
          tail.map(({ journal }) => ({
            powerWatts: journal.powerWatts ?? null,
            targetWatts: journal.targetWatts,
          })),
        );
      }),
      { numRuns: 150 },
    );
  });
});
