// A 3-hour ride replayed through the engine as the ride controller drives it: 10,800 active
// seconds, each with 4 trainer readings (each after an advance, as telemetry arrives) and 4 clock
// ticks, so 8 advances; a snapshot (stored form and its JSON text) every 10 seconds. Beside it, a
// bare loop that only copies the state object per event. The whole ride should take under 1 s and
// the engine's cost per event stay within 10 x the bare copy.
import { afterAll, bench, describe } from "vitest";
import { contentOf, type SegmentTuple } from "../content/fixtures";
import { applyEngineEvent } from "./apply-engine-event";
import type { EngineEvent, EngineState } from "./engine-types";
import { startAfterPreflightCountdown } from "./entry-points";
import { readyState } from "./fixtures";
import { serializeEngineSnapshot } from "./snapshot";

const RIDE_SECONDS = 10_800;
const SNAPSHOT_EVERY_SECONDS = 10;
const block: SegmentTuple[] = [
  [600, 60, 60],
  [300, 60, 105],
  [300, 105, 105],
];
const content = contentOf(Array.from({ length: RIDE_SECONDS / 1200 }, () => block).flat());
const start = startAfterPreflightCountdown(readyState({ content }), 1000).state;

/** The events of each second, in the order the controller applies them. */
const seconds: EngineEvent[][] = Array.from({ length: RIDE_SECONDS }, (_, k) => {
  const base = 1000 + 1000 * k;
  const events: EngineEvent[] = [];
  for (let quarter = 0; quarter < 4; quarter++) {
    const receipt = base + 125 + 250 * quarter;
    events.push({ kind: "advanceTo", monotonicMs: receipt });
    events.push({
      kind: "trainerSample",
      monotonicMs: receipt,
      receiptMonotonicMs: receipt,
      connectionGeneration: 1,
      powerWatts: 180 + (k % 40),
      cadenceRpm: 88,
    });
    events.push({ kind: "advanceTo", monotonicMs: base + 250 * (quarter + 1) });
  }
  return events;
});
const eventCount = seconds.reduce((sum, events) => sum + events.length, 0);
const snapshotCount = RIDE_SECONDS / SNAPSHOT_EVERY_SECONDS;

function rideEngine(withSnapshots: boolean): EngineState {
  let state = start;
  let written = 0;
  for (let k = 0; k < RIDE_SECONDS; k++) {
    for (const event of seconds[k]!) {
      const transition = applyEngineEvent(state, event);
      if (transition.rejection !== undefined) throw new Error(transition.rejection.message);
      state = transition.state;
    }
    if (withSnapshots && k % SNAPSHOT_EVERY_SECONDS === SNAPSHOT_EVERY_SECONDS - 1) {
      written += JSON.stringify(serializeEngineSnapshot(state)).length;
    }
  }
  // A ride that did not complete measured something else.
  if (state.outcome !== "completed" || (withSnapshots && written === 0)) {
    throw new Error("the replayed ride ended " + state.phase);
  }
  return state;
}

function snapshotsOnly(states: readonly EngineState[]): number {
  let written = 0;
  for (const state of states) written += JSON.stringify(serializeEngineSnapshot(state)).length;
  return written;
}

function bareCopies(): EngineState {
  let state = start;
  for (let k = 0; k < RIDE_SECONDS; k++) {
    for (let i = 0; i < seconds[k]!.length; i++) state = { ...state };
  }
  return state;
}

// States a checkpoint would see: riding, with readings waiting.
const checkpointStates: EngineState[] = [];
{
  let state = start;
  for (let k = 0; k < snapshotCount; k++) {
    for (const event of seconds[k]!.slice(0, 5)) state = applyEngineEvent(state, event).state;
    checkpointStates.push(state);
  }
}

function timeOf(run: () => unknown, rounds = 5): number {
  run();
  let best = Infinity;
  for (let round = 0; round < rounds; round++) {
    const began = performance.now();
    run();
    best = Math.min(best, performance.now() - began);
  }
  return best;
}

afterAll(() => {
  const bare = timeOf(bareCopies) / eventCount;
  const ride = timeOf(() => rideEngine(true));
  const events = timeOf(() => rideEngine(false)) / eventCount;
  const snapshot = timeOf(() => snapshotsOnly(checkpointStates)) / snapshotCount;
  const us = (ms: number) => (ms * 1000).toFixed(3) + " µs";
  console.log(
    [
      `3-hour ride: ${eventCount} events, ${snapshotCount} snapshots`,
      `  whole ride with snapshots  ${ride.toFixed(1)} ms`,
      `  bare state copy per event  ${us(bare)} (baseline)`,
      `  engine per event           ${us(events)} = ${(events / bare).toFixed(2)} x the bare copy`,
      `  snapshot (stored form + JSON) ${us(snapshot)} = ${(snapshot / bare).toFixed(1)} x the bare copy`,
    ].join("\n"),
  );
});

const options = { time: 3_000, warmupIterations: 2 };

describe(`a 3-hour ride (${eventCount} events, ${snapshotCount} snapshots)`, () => {
  bench("bare loop copying the state per event (baseline)", () => void bareCopies(), options);
  bench("engine, events only", () => void rideEngine(false), options);
  bench("engine with a snapshot every 10 s", () => void rideEngine(true), options);
});

describe(`${snapshotCount} snapshots of a riding state`, () => {
  bench("stored form and its JSON text", () => void snapshotsOnly(checkpointStates), options);
});
