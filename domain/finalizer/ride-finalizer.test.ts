import { describe, expect, it } from "vitest";
import { validateFitFile } from "../../fit/index";
import { expectSoundFit } from "../../fit/testing/sound-fit";
import { MESG_NUM } from "../../fit/codec";
import { sha256Bytes } from "../hashing/sha256";
import { readReview } from "../rides/index";
import { withoutOverwrittenSamples } from "./journal-replay";
import {
  FIXTURE_RIDE,
  finalizerOn,
  fixtureReading,
  sealedRide,
  type FinalizerSetup,
  type RideStep,
} from "../../tests/support/finalizer-setup";
import type { FakeLocalStore } from "../../tests/support/fake-local-store";
import { STARTED_AT_WALL_MS } from "../engine/fixtures";
import { recordingsDirectory } from "../journal/journal-files";
import type { JournalLine } from "../journal/journal-line";

// The FIT file of the fixture ride. It changes only when the ride, the writer or the pinned FIT
// library changes; a ride interrupted before its release must rebuild exactly these bytes.
const FIXTURE_FIT_SHA256 = "a68fe9b1da1c348d69b7c499159a5cee1b6c2160b422aeddf3f259e53280d840";

async function fileOf(f: FinalizerSetup, rideId: string): Promise<Uint8Array> {
  return f.deps.fileSystem.readBytes(f.fitPath(rideId));
}

async function ridesDirectory(f: FinalizerSetup): Promise<string[]> {
  const directory = f.fitPath("x").replace(/\/x\.fit$/, "");
  return (await f.deps.fileSystem.exists(directory)) ? f.deps.fileSystem.list(directory) : [];
}

async function journalLines(store: FakeLocalStore): Promise<JournalLine[]> {
  const f = await finalizerOn(store);
  const entries = await f.another().entries();
  if (!entries.ok) throw new Error("entries");
  return [...entries.value];
}

/**
 * What a finished finalize leaves: one ride, its file and summary, no journal, no leftovers once
 * the next recovery has swept what a discard cut short left of the recording.
 */
async function finishedState(store: FakeLocalStore, rideId: string) {
  const f = await finalizerOn(store);
  const recovered = await f.another().recoverRecording();
  const listed = await f.finalizer.listRides();
  const pointer = await f.partition.recording.read();
  const files = await ridesDirectory(f);
  const bytes = files.includes(`${rideId}.fit`) ? await fileOf(f, rideId) : null;
  const review = await readReview(f.partition, rideId);
  return {
    rides: listed.ok ? listed.value.rides : listed,
    files,
    sha256: bytes && sha256Bytes(bytes),
    summarized: review.summary !== null,
    pointer: pointer.ok ? pointer.value : pointer,
    recovered: recovered.ok ? recovered.value : recovered,
    recordings: await f.deps.fileSystem.list(recordingsDirectory(f.partition.partitionId)),
  };
}

describe("the fixture ride, finalized from its sealed journal", () => {
  it("gives one ride record and one validated FIT file, saves the summary and releases the journal", async () => {
    const { setup, recordingId, finalState } = await sealedRide();
    const lines = await journalLines(setup.host.store);
    const f = await finalizerOn(setup.host.store);

    const outcome = await f.finalizer.finalizePendingRide(recordingId);
    expect(outcome).toEqual({ kind: "finalized", rideId: recordingId, released: true });
    expect(f.ridesChanged.mock.calls).toEqual([["finalized"]]);

    const bytes = await fileOf(f, recordingId);
    expect(sha256Bytes(bytes)).toBe(FIXTURE_FIT_SHA256);
    const validated = validateFitFile(bytes);
    if (!validated.ok) throw new Error(JSON.stringify(validated.issues));
    const { sdk } = await expectSoundFit(bytes);

    const surviving = withoutOverwrittenSamples(lines).filter(
      (line) => line.effect.kind === "journalSample",
    );
    expect(sdk.filter((m) => m.mesgNum === MESG_NUM.record)).toHaveLength(surviving.length);
    const ended = lines.findLast((line) => line.effect.kind === "journalEvent");
    const listed = await f.finalizer.listRides();
    expect(listed).toEqual({
      ok: true,
      value: {
        cleanupPending: false,
        rides: [
          expect.objectContaining({
            rideId: recordingId,
            ftpWatts: 200,
            intensityPercent: 105,
            outcome: "ended_early",
            startedAt: new Date(STARTED_AT_WALL_MS).toISOString(),
            endedAt: new Date(ended!.wallMs).toISOString(),
            plannedSeconds: 180,
            activeSeconds: finalState.activeWorkoutSeconds,
            elapsedSeconds: validated.value.totalElapsedSeconds,
            maxHeartRateBpm: 140,
            fit: { byteCount: bytes.length, sha256: FIXTURE_FIT_SHA256 },
            finalizedAt: new Date(f.deps.clock.nowMs()).toISOString(),
          }),
        ],
      },
    });
    expect(surviving).toHaveLength(finalState.activeWorkoutSeconds);
    const state = await finishedState(setup.host.store, recordingId);
    expect(state).toMatchObject({
      files: [`${recordingId}.fit`],
      summarized: true,
      pointer: null,
      recordings: [],
    });
  });

  it("finalizing again leaves the one ride and file, and answers released", async () => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    await f.finalizer.finalizePendingRide(recordingId);
    const before = await finishedState(setup.host.store, recordingId);
    expect(await f.finalizer.finalizePendingRide(recordingId)).toEqual({
      kind: "finalized",
      rideId: recordingId,
      released: true,
    });
    expect(await finishedState(setup.host.store, recordingId)).toEqual(before);
    expect(before.rides).toHaveLength(1);
  });

  it("a ride recorded before a crash whose file was altered gets its file back; the altered one is set aside", async () => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    const lift = f.host.faults.failWhere(
      ({ op, path }) => op === "remove" && path.endsWith("/recording.json"),
    );
    expect(await f.finalizer.finalizePendingRide(recordingId)).toMatchObject({ released: false });
    lift();
    const altered = (await fileOf(f, recordingId)).slice(0, 40);
    await f.deps.fileSystem.writeBytes(f.fitPath(recordingId), altered);
    expect(await f.finalizer.finalizePendingRide(recordingId)).toMatchObject({ released: true });
    expect(sha256Bytes(await fileOf(f, recordingId))).toBe(FIXTURE_FIT_SHA256);
    const files = await ridesDirectory(f);
    expect(files).toHaveLength(2);
    const aside = files.find((name) => name.includes(".conflict-"))!;
    expect(
      await f.deps.fileSystem.readBytes(f.fitPath(recordingId).replace(/[^/]+$/, aside)),
    ).toEqual(altered);
  });

  it("two finalizes asked at once share one run", async () => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    const first = f.finalizer.finalizePendingRide(recordingId);
    const second = f.finalizer.finalizePendingRide(recordingId);
    expect(second).toBe(first);
    const settled = await Promise.all([first, second]);
    expect(settled[0]).toEqual({ kind: "finalized", rideId: recordingId, released: true });
    expect(f.ridesChanged).toHaveBeenCalledTimes(1);
    // Once settled, a new call runs anew.
    const third = f.finalizer.finalizePendingRide(recordingId);
    expect(third).not.toBe(first);
    await third;
  });
});

describe("a finalize cut off after any store operation, then run again", () => {
  it("ends with one ride and a FIT file byte-identical to an uninterrupted run", async () => {
    const { setup, recordingId } = await sealedRide();
    const sealedStore = setup.host.store;
    const reference = sealedStore.clone();
    await (await finalizerOn(reference)).finalizer.finalizePendingRide(recordingId);
    const expected = await finishedState(reference, recordingId);
    expect(expected.sha256).toBe(FIXTURE_FIT_SHA256);

    let cuts = 0;
    for (const afterRun of [false, true]) {
      for (let n = 1; ; n++) {
        const store = sealedStore.clone();
        const cut = await finalizerOn(store);
        cut.host.faults.crashAt(cut.host.faults.calls.length + n, { afterRun });
        await cut.finalizer.finalizePendingRide(recordingId);
        if (!cut.host.faults.crashed) break;
        cuts += 1;
        const rerun = await finalizerOn(store);
        const outcome = await rerun.finalizer.finalizePendingRide(recordingId);
        expect(outcome, `cut at ${n} (${afterRun ? "after" : "before"} it ran)`).toEqual({
          kind: "finalized",
          rideId: recordingId,
          released: true,
        });
        expect(await finishedState(store, recordingId)).toEqual(expected);
      }
    }
    expect(cuts).toBeGreaterThan(20);
  });
});

const glitchAt: Record<number, object> = {
  5: { cadenceRpm: 255 },
  12: { heartRateBpm: 300 },
  18: { powerWatts: 70_000 },
  19: { cadenceRpm: 254.5, heartRateBpm: 254.4 },
};
const GLITCHING_RIDE: readonly RideStep[] = FIXTURE_RIDE.map((step) =>
  "pedal" in step
    ? { ...step, reading: (second: number) => ({ ...fixtureReading(second), ...glitchAt[second] }) }
    : step,
);

describe("a ride with a glitching sensor", () => {
  it("still finalizes, with the values FIT cannot hold left absent", async () => {
    const { setup, recordingId } = await sealedRide(GLITCHING_RIDE);
    const lines = await journalLines(setup.host.store);
    const samples = lines.flatMap((l) => (l.effect.kind === "journalSample" ? [l.effect] : []));
    // The journal holds the glitches as they came.
    expect(samples.some((s) => s.cadenceRpm === 255)).toBe(true);
    expect(samples.some((s) => s.heartRateBpm === 300)).toBe(true);
    expect(samples.some((s) => s.powerWatts === 70_000)).toBe(true);

    const f = await finalizerOn(setup.host.store);
    expect(await f.finalizer.finalizePendingRide(recordingId)).toMatchObject({ kind: "finalized" });
    const bytes = await fileOf(f, recordingId);
    expect(validateFitFile(bytes).ok).toBe(true);
    const { sdk } = await expectSoundFit(bytes);
    const records = sdk.filter((m) => m.mesgNum === MESG_NUM.record).map((m) => m.fields);
    const ticks = samples.map((s) => s.workoutTick);
    const at = (tick: number) => records[ticks.indexOf(tick)]!;
    expect(at(5)).not.toHaveProperty("cadence");
    expect(at(5)).toHaveProperty("heartRate");
    expect(at(12)).not.toHaveProperty("heartRate");
    expect(at(18)).not.toHaveProperty("power");
    expect(at(19)).not.toHaveProperty("cadence");
    expect(at(19)).toMatchObject({ heartRate: 254 });
    const listed = await f.finalizer.listRides();
    const ride = listed.ok ? listed.value.rides[0]! : null;
    expect(ride?.maxPowerWatts).toBeLessThan(1000);
    expect(ride?.maxCadenceRpm).toBeLessThan(255);
    expect(ride?.maxHeartRateBpm).toBe(254.4);
  });
});
