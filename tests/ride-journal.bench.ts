// A 3-hour ride journalled through the real host store (headless host over SQLite): every second
// the engine takes 4 trainer readings and closes one second, the recording writer stamps and
// appends its journal sample, and requests a checkpoint every 10 s of engine time. Beside it, the
// bare `append` requests of the same bytes through `local_store`. The journal should cost at most
// 2 x the bare appends per ride-second, and a checkpoint should never hold a sample append back
// by more than 50 ms at p99. Also reported: the journal's size per hour of riding.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, bench, describe } from "vitest";
import { createLocalFileSystem } from "../apps/desktop/web/host/local-file-system";
import { contentOf, type SegmentTuple } from "../domain/content/fixtures";
import { applyEngineEvent } from "../domain/engine/apply-engine-event";
import type { EngineEvent, EngineState, EngineTransition } from "../domain/engine/engine-types";
import { startAfterPreflightCountdown } from "../domain/engine/entry-points";
import { freshState, readyState, STARTED_AT_WALL_MS } from "../domain/engine/fixtures";
import { serializeJournalLine, type JournalLine, type RideJournal } from "../domain/journal/index";
import { createRideRecordingWriter, stampJournalEffects } from "../domain/ride-runtime/index";
import { HARNESS_PATH, harnessAvailable, startHarness } from "./support/harness";
import { journalOn, START_INPUT } from "./support/journal-setup";

const RIDE_SECONDS = 10_800;
const block: SegmentTuple[] = [
  [600, 60, 60],
  [300, 60, 105],
  [300, 105, 105],
];
const content = contentOf(Array.from({ length: RIDE_SECONDS / 1200 }, () => block).flat());
const wall = (monotonicMs: number) => STARTED_AT_WALL_MS + monotonicMs;

interface Step {
  readonly transition: EngineTransition;
  readonly previous: EngineState;
}

/** The transitions of each ride-second, as the controller applies them. */
const started = startAfterPreflightCountdown(readyState({ content }), 1000);
const seconds: Step[][] = [];
/** The ride-second each engine time falls in. */
const secondOfMs = new Map<number, number>();
{
  let state = started.state;
  for (let k = 0; k < RIDE_SECONDS; k++) {
    const base = 1000 + 1000 * k;
    const steps: Step[] = [];
    const step = (event: EngineEvent) => {
      const transition = applyEngineEvent(state, event);
      if (transition.rejection !== undefined) throw new Error(transition.rejection.message);
      steps.push({ transition, previous: state });
      secondOfMs.set(transition.state.lastMonotonicMs, k);
      state = transition.state;
    };
    for (let quarter = 0; quarter < 4; quarter++) {
      const receipt = base + 125 + 250 * quarter;
      step({ kind: "advanceTo", monotonicMs: receipt });
      step({
        kind: "trainerSample",
        monotonicMs: receipt,
        receiptMonotonicMs: receipt,
        connectionGeneration: 1,
        powerWatts: 180 + (k % 40),
        cadenceRpm: 88,
      });
      step({ kind: "advanceTo", monotonicMs: base + 250 * (quarter + 1) });
    }
    seconds.push(steps);
  }
}

/** The texts the journal appends, one per record call: the baseline's requests. */
const appendTexts: string[] = [];
{
  let seq = 0;
  for (const steps of seconds) {
    for (const { transition, previous } of steps) {
      const groups = stampJournalEffects(
        transition.effects,
        transition.state,
        wall(transition.state.lastMonotonicMs),
        previous,
      );
      for (const group of groups) {
        appendTexts.push(
          group.effects
            .map((effect) =>
              serializeJournalLine({
                seq: ++seq,
                wallMs: group.wallMs,
                effect: effect as JournalLine["effect"],
              }),
            )
            .join(""),
        );
      }
    }
  }
}
const journalBytes = appendTexts.reduce((n, text) => n + new TextEncoder().encode(text).length, 0);

// Without the harness this benchmark cannot run, and that must fail the run, not skip it.
if (!harnessAvailable()) throw new Error(`the host harness is not built: ${HARNESS_PATH}`);
const host = await startHarness({
  args: ["--data-dir", mkdtempSync(join(tmpdir(), "velandro-journal-bench-"))],
});
const setup = await journalOn(host);
const fileSystem = createLocalFileSystem(host);
const BARE_DIR = `partitions/${setup.partition.partitionId}/bench`;
await fileSystem.ensureDirectory(BARE_DIR);

const results = {
  bare: 0,
  journal: 0,
  blocked: [] as number[],
  afterCheckpoint: [] as number[],
  written: 0,
  runs: 0,
};
const BLOCK_SECONDS = 60;

/**
 * The ride through the writer and the real journal, and the bare appends of the same bytes,
 * interleaved a minute of riding at a time so both meet the same load on a shared machine. Each
 * second waits only for its own sample's append, so a checkpoint requested in one second is still
 * running when the next second's sample is queued behind it: every sample append's latency is
 * measured from the moment the writer was handed its transitions.
 */
async function rideAndBareAppends(): Promise<void> {
  const journal = setup.journal;
  const barePath = `${BARE_DIR}/journal.ndjson`;
  await fileSystem.remove(barePath);
  const discarded = await journal.discard();
  if (!discarded.ok) throw new Error(JSON.stringify(discarded.failure));
  let journalMs = 0;
  let bareMs = 0;
  let began = performance.now();
  const id = await journal.start({ ...START_INPUT, initialState: freshState({ content }) });
  if (!id.ok) throw new Error(JSON.stringify(id.failure));
  let sampleDone: () => void = () => {};
  const timed: RideJournal["record"] = async (effects, wallMs) => {
    const ack = await journal.record(effects, wallMs);
    if (effects.some((effect) => effect.kind === "journalSample")) sampleDone();
    return ack;
  };
  const checkpointSeconds: number[] = [];
  const checkpoint: RideJournal["checkpoint"] = (state, wallMs, options) => {
    const second = secondOfMs.get(state.lastMonotonicMs);
    if (second !== undefined) checkpointSeconds.push(second);
    return journal.checkpoint(state, wallMs, options);
  };
  const writer = createRideRecordingWriter({ record: timed, checkpoint }, (error) => {
    throw error;
  });
  writer.record(started, wall(1000), true, readyState({ content }));
  let appended = 0;
  for (let from = 0; from < RIDE_SECONDS; from += BLOCK_SECONDS) {
    for (const steps of seconds.slice(from, from + BLOCK_SECONDS)) {
      const queuedAt = performance.now();
      const sample = new Promise<void>((resolve) => (sampleDone = resolve));
      for (const { transition, previous } of steps) {
        writer.record(transition, wall(transition.state.lastMonotonicMs), false, previous);
      }
      await sample;
      results.blocked.push(performance.now() - queuedAt);
    }
    if (!(await writer.flush())) throw new Error("the recording writer failed");
    journalMs += performance.now() - began;
    const count =
      appendTexts.length * Math.min(1, (from + BLOCK_SECONDS) / RIDE_SECONDS) - appended;
    began = performance.now();
    for (const text of appendTexts.slice(appended, appended + Math.round(count))) {
      await fileSystem.appendText(barePath, text);
    }
    appended += Math.round(count);
    bareMs += performance.now() - began;
    began = performance.now();
  }
  const latencies = results.blocked.slice(-RIDE_SECONDS);
  for (const second of checkpointSeconds) {
    const next = latencies[second + 1];
    if (next !== undefined) results.afterCheckpoint.push(next);
  }
  if (results.afterCheckpoint.length < RIDE_SECONDS / 20) throw new Error("too few checkpoints");
  results.journal += journalMs;
  results.bare += bareMs;
  results.runs += 1;
  const text = await fileSystem.readText(setup.journalPathOf(id.value));
  results.written = new TextEncoder().encode(text).length;
}

const percentile = (values: readonly number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? NaN;
};

afterAll(async () => {
  const bare = results.bare / results.runs / RIDE_SECONDS;
  const journal = results.journal / results.runs / RIDE_SECONDS;
  const us = (ms: number) => (ms * 1000).toFixed(1) + " µs";
  const p99 = percentile(results.afterCheckpoint, 99);
  const p99All = percentile(results.blocked, 99);
  const bareAppend = results.bare / results.runs / appendTexts.length;
  console.log(
    [
      `3-hour ride through the real store: ${RIDE_SECONDS} seconds, ${appendTexts.length} appends, a checkpoint request every 10 s`,
      `  bare appends of the same bytes   ${us(bare)} per ride-second (baseline)`,
      `  journal with writer and checkpoints ${us(journal)} per ride-second = ${(journal / bare).toFixed(2)} x the bare appends (target 2 x)`,
      `  sample append queued behind a checkpoint  p99 ${p99.toFixed(2)} ms = ${(p99 / bareAppend).toFixed(1)} x one bare append (target 50 ms), over ${results.afterCheckpoint.length} checkpoints`,
      `  every sample append                       p99 ${p99All.toFixed(2)} ms, max ${Math.max(...results.blocked).toFixed(2)} ms`,
      `  journal size                     ${(results.written / 3 / 1024).toFixed(1)} KiB per hour of riding (${(results.written / journalBytes).toFixed(2)} x the lines' own bytes)`,
    ].join("\n"),
  );
  await host.close();
});

describe(`a 3-hour ride journalled (${appendTexts.length} appends)`, () => {
  bench(
    "recording writer and journal beside the bare appends, a minute at a time",
    rideAndBareAppends,
    {
      iterations: 1,
      time: 0,
      warmupIterations: 0,
      warmupTime: 0,
    },
  );
});
