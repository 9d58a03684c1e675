// The cockpit's cost per trainer sample over a 3-hour ride at 4 Hz, as the ride controller drives
// it: the engine steps for the sample (an advance to its receipt, then the sample), the store fed
// the results and the telemetry in one batch with the clock, and a listener that selects
// the whole ride view on every notification. Beside it, the engine steps alone, measured per
// sample in the same pass. Target: the cockpit update's p99 within 5 x the engine step's and
// under 2 ms.
import { afterAll, bench, describe } from "vitest";
import { contentOf, type SegmentTuple } from "../../../domain/content/fixtures";
import {
  applyEngineEvent,
  startAfterPreflightCountdown,
  type EngineEvent,
  type EngineState,
  type EngineTransition,
} from "../../../domain/engine";
import { readyState } from "../../../domain/engine/fixtures";
import { createCockpitStore } from "./cockpit-store";
import type { CockpitView } from "./cockpit-types";
import { selectCockpit } from "./select-cockpit";

const RIDE_SECONDS = 10_800;
const P99_RATIO_TARGET = 5;
const P99_LIMIT_MS = 2;
const SAMPLES_PER_SECOND = 4;
const block: SegmentTuple[] = [
  [600, 60, 60],
  [300, 60, 105],
  [300, 105, 105],
];
const content = contentOf(Array.from({ length: RIDE_SECONDS / 1200 }, () => block).flat());
const start = startAfterPreflightCountdown(readyState({ content }), 1000).state;
const sampleCount = RIDE_SECONDS * SAMPLES_PER_SECOND;

function sampleEvents(index: number): [EngineEvent, EngineEvent] {
  const receipt = 1000 + 125 + 250 * index;
  return [
    { kind: "advanceTo", monotonicMs: receipt },
    {
      kind: "trainerSample",
      monotonicMs: receipt,
      receiptMonotonicMs: receipt,
      connectionGeneration: 1,
      powerWatts: 180 + (index % 160) / 4,
      cadenceRpm: 88,
    },
  ];
}
const events = Array.from({ length: sampleCount }, (_, i) => sampleEvents(i));

function step(state: EngineState, event: EngineEvent): EngineTransition {
  const transition = applyEngineEvent(state, event);
  if (transition.rejection !== undefined) throw new Error(transition.rejection.message);
  return transition;
}

interface Timings {
  readonly engine: Float64Array;
  readonly cockpit: Float64Array;
  readonly views: number;
}

/** One ride; per sample, the engine steps and the cockpit update are timed separately. */
function ride(): Timings {
  const engineTimes = new Float64Array(sampleCount);
  const cockpitTimes = new Float64Array(sampleCount);
  const store = createCockpitStore();
  let view: CockpitView | null = null;
  let views = 0;
  store.subscribe(() => {
    view = selectCockpit({
      screen: "ready",
      content,
      ftpWatts: 200,
      snapshot: store.getSnapshot(),
      cue: () => "",
    });
    views += 1;
  });
  store.setEngine(start);
  let state = start;
  for (let i = 0; i < sampleCount; i++) {
    const [advance, sample] = events[i]!;
    const began = performance.now();
    const advanced = step(state, advance);
    const sampled = step(advanced.state, sample);
    const stepped = performance.now();
    store.batch(() => {
      store.setNow(advance.monotonicMs);
      store.apply(advanced);
      store.apply(sampled);
      store.ingestTelemetry({
        connectionGeneration: 1,
        receiptMonotonicMs: advance.monotonicMs,
        powerWatts: (sample as { powerWatts: number }).powerWatts,
        cadenceRpm: 88,
      });
    });
    const updated = performance.now();
    engineTimes[i] = stepped - began;
    cockpitTimes[i] = updated - stepped;
    state = sampled.state;
  }
  const last = view as CockpitView | null;
  if (last === null || last.elapsedSeconds < RIDE_SECONDS - 1) throw new Error("ride cut short");
  return { engine: engineTimes, cockpit: cockpitTimes, views };
}

function quantile(sorted: Float64Array, q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

afterAll(() => {
  ride(); // warm-up
  const { engine, cockpit, views } = ride();
  engine.sort();
  cockpit.sort();
  const us = (ms: number) => (ms * 1000).toFixed(2) + " µs";
  const engineMedian = quantile(engine, 0.5);
  const engineP99 = quantile(engine, 0.99);
  const cockpitMedian = quantile(cockpit, 0.5);
  const cockpitP99 = quantile(cockpit, 0.99);
  console.log(
    [
      `3-hour ride: ${sampleCount} trainer samples, ${views} views selected`,
      `  engine step per sample (baseline)   median ${us(engineMedian)}  p99 ${us(engineP99)}`,
      `  cockpit update per sample           median ${us(cockpitMedian)}  p99 ${us(cockpitP99)}`,
      `  cockpit / engine step               median ${(cockpitMedian / engineMedian).toFixed(2)} x  p99 ${(cockpitP99 / engineP99).toFixed(2)} x (target ${P99_RATIO_TARGET} x)`,
      `  cockpit p99 against ${P99_LIMIT_MS} ms            ${(cockpitP99 / P99_LIMIT_MS).toFixed(4)} x (target under 1 x)`,
    ].join("\n"),
  );
  const missed: string[] = [];
  if (!(cockpitP99 <= P99_RATIO_TARGET * engineP99))
    missed.push(`cockpit p99 ${(cockpitP99 / engineP99).toFixed(2)} x the engine step's`);
  if (!(cockpitP99 < P99_LIMIT_MS)) missed.push(`cockpit p99 ${us(cockpitP99)}`);
  if (missed.length > 0) throw new Error(`cockpit update over target: ${missed.join("; ")}`);
});

const options = { time: 1_000, warmupIterations: 1, iterations: 3 };

describe(`a 3-hour ride at 4 Hz (${sampleCount} trainer samples)`, () => {
  bench("engine steps and cockpit update per sample", () => void ride(), options);
});
