// Sealed rides for the finalizer's tests, recorded the way the app records them: the real engine
// driven second by second, every transition through the recording writer into the ride journal
// over the fake file store, then sealed. And a finalizer over that partition, as the ride session
// host wires it, with its own journal object and a fixed clock.
import { vi } from "vitest";
import type { RideContent } from "../../domain/content/ride-content";
import { applyEngineEvent } from "../../domain/engine/apply-engine-event";
import type { EngineEvent, EngineState, EngineTransition } from "../../domain/engine/engine-types";
import { startAfterPreflightCountdown } from "../../domain/engine/entry-points";
import { readyState, STARTED_AT_WALL_MS, type Reading } from "../../domain/engine/fixtures";
import {
  createRideFinalizer,
  createRideFitFiles,
  rideFitDirectory,
  type RideFinalizer,
  type RideFitFiles,
  type RidesChange,
} from "../../domain/finalizer/index";
import { sha256Bytes } from "../../domain/hashing/sha256";
import { createRideRecordingWriter } from "../../domain/ride-runtime/recording-writer";
import { createFakeHost, type FakeHost, type FakeLocalStore } from "./fake-local-store";
import { fakeJournal, journalOn, type JournalSetup } from "./journal-setup";

const wall = (monotonicMs: number) => STARTED_AT_WALL_MS + monotonicMs;

/** One step of a ride: seconds pedalled with the readings of each second, or one rider event. */
export type RideStep =
  | { readonly pedal: number; readonly reading?: (second: number) => Reading }
  | { readonly event: (state: EngineState) => EngineEvent };

/** The varied readings of the fixture ride: power, a half-rpm cadence and heart rate. */
export const fixtureReading = (second: number): Reading => ({
  powerWatts: 140 + ((second * 7) % 45),
  cadenceRpm: 84.5 + (second % 6),
  heartRateBpm: 118 + (second % 23),
});

const at =
  (kind: string, extra: object = {}) =>
  (state: EngineState) =>
    ({ kind, monotonicMs: state.lastMonotonicMs + 200, ...extra }) as EngineEvent;

/**
 * The fixture ride: 40 s of riding, an intensity change, a pause with its resume countdown, a
 * rewind of 15 s ridden again, and the rider's ended-early answer.
 */
export const FIXTURE_RIDE: readonly RideStep[] = Object.freeze([
  { pedal: 25, reading: fixtureReading },
  { event: at("adjustIntensity", { deltaPercent: 5 }) },
  { pedal: 15, reading: fixtureReading },
  { event: at("manualPause") },
  { event: at("requestResume") },
  { event: at("confirmResume") },
  { pedal: 8, reading: fixtureReading },
  { event: (state) => at("seekTo", { tick: state.activeWorkoutSeconds - 15 })(state) },
  { pedal: 20, reading: fixtureReading },
  { event: at("requestEnd") },
  { event: at("endChoice", { choice: "save-ended-early" }) },
]);

export interface SealedRide {
  readonly setup: JournalSetup & { readonly host: FakeHost };
  readonly recordingId: string;
  readonly finalState: EngineState;
}

/** Records the steps through the writer into a new journal and seals it (unless told not to). */
export async function sealedRide(
  steps: readonly RideStep[] = FIXTURE_RIDE,
  options: {
    readonly seal?: boolean;
    readonly ftpWatts?: number;
    readonly content?: RideContent;
  } = {},
): Promise<SealedRide> {
  const setup = await fakeJournal();
  const started = await setup.journal.start({
    workoutVersionId: "0190a1b2-c3d4-7384-8a9b-0c1d2e3f4a5b",
    ftpRecordId: "0190a1b2-c3d4-7385-8a9b-0c1d2e3f4a5b",
    contentHash: "c".repeat(64),
    ftpWatts: options.ftpWatts ?? 200,
    assessment: false,
    startedAtWallMs: STARTED_AT_WALL_MS,
    deviceCapabilities: { powerRange: null },
    initialState: readyState({ content: options.content }),
  });
  if (!started.ok) throw new Error(`start: ${JSON.stringify(started.failure)}`);
  const writer = createRideRecordingWriter(setup.journal, (error) => {
    throw error;
  });
  let state = readyState({ content: options.content });
  const record = (transition: EngineTransition, force: boolean) => {
    const previous = state;
    state = transition.state;
    writer.record(transition, wall(state.lastMonotonicMs), force, previous);
  };
  const step = (event: EngineEvent, force = false) => {
    const transition = applyEngineEvent(state, event);
    if (transition.rejection === undefined) record(transition, force);
  };
  const begun = startAfterPreflightCountdown(state, 1000);
  if (begun.rejection !== undefined) throw new Error("start refused");
  record(begun, true);
  let second = 0;
  for (const rideStep of steps) {
    if ("event" in rideStep) {
      step(rideStep.event(state), true);
      continue;
    }
    const from = state.lastMonotonicMs;
    for (let k = 0; k < rideStep.pedal; k++, second++) {
      const moment = from + 1000 * k + 500;
      step({ kind: "advanceTo", monotonicMs: moment });
      const { heartRateBpm, ...trainer } = rideStep.reading?.(second) ?? {};
      step({
        kind: "trainerSample",
        monotonicMs: moment,
        receiptMonotonicMs: moment,
        connectionGeneration: state.connectionGeneration,
        ...trainer,
      });
      if (heartRateBpm !== undefined)
        step({ kind: "hrSample", monotonicMs: moment, receiptMonotonicMs: moment, heartRateBpm });
    }
    step({ kind: "advanceTo", monotonicMs: from + 1000 * rideStep.pedal });
  }
  if (!(await writer.flush())) throw new Error("the recording writer failed");
  if (options.seal === false) return { setup, recordingId: started.value, finalState: state };
  if (state.phase !== "finalized") throw new Error(`ride ended in ${state.phase}`);
  const outcome = state.outcome ?? "ended_early";
  const sealed = await setup.journal.seal(outcome, state, wall(state.lastMonotonicMs));
  if (!sealed.ok) throw new Error(`seal: ${JSON.stringify(sealed.failure)}`);
  return { setup, recordingId: started.value, finalState: state };
}

export interface FinalizerSetup extends JournalSetup {
  readonly host: FakeHost;
  readonly finalizer: RideFinalizer;
  readonly fitFiles: RideFitFiles;
  readonly ridesChanged: ReturnType<typeof vi.fn<(change: RidesChange) => void>>;
  rideActive: boolean;
  readonly fitPath: (rideId: string) => string;
}

/** A finalizer over the store, opened afresh as a new page would (the store is shared, not copied). */
export async function finalizerOn(
  store: FakeLocalStore,
  options: { readonly sha256?: (bytes: Uint8Array) => string } = {},
): Promise<FinalizerSetup> {
  const host = createFakeHost(store);
  const setup = await journalOn(host);
  const sha256 = options.sha256 ?? sha256Bytes;
  const { partitionId } = setup.partition;
  const fitFiles = createRideFitFiles({
    partitionId,
    fileSystem: setup.deps.fileSystem,
    sha256Bytes: sha256,
    clock: setup.deps.clock,
    random: setup.deps.random,
  });
  const ridesChanged = vi.fn<(change: RidesChange) => void>();
  const result: FinalizerSetup = {
    ...setup,
    host,
    fitFiles,
    ridesChanged,
    rideActive: false,
    fitPath: (rideId) => `${rideFitDirectory(partitionId)}/${rideId}.fit`,
    finalizer: createRideFinalizer({
      partition: setup.partition,
      journal: setup.another(),
      fitFiles,
      isRideActive: () => result.rideActive,
      clock: setup.deps.clock,
      sha256Bytes: sha256,
      onRidesChanged: ridesChanged,
    }),
  };
  return result;
}
