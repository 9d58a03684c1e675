import { describe, expect, it } from "vitest";
import { documentPath } from "../documents/names";
import { HEADER_DOCUMENT } from "../journal/journal-files";
import { readReview } from "../rides/index";
import { finalizerOn, sealedRide, type FinalizerSetup } from "../../tests/support/finalizer-setup";
import { rideOf } from "../../tests/support/rider-fixtures";

async function finalizedRide() {
  const { setup, recordingId } = await sealedRide();
  const f = await finalizerOn(setup.host.store);
  expect(await f.finalizer.finalizePendingRide(recordingId)).toMatchObject({ released: true });
  f.ridesChanged.mockClear();
  return { f, rideId: recordingId, store: setup.host.store };
}

async function leftOf(f: FinalizerSetup, rideId: string) {
  const fs = f.deps.fileSystem;
  const pending = await f.partition.pendingDeletions.list();
  const stored = await f.partition.rides.find(rideId);
  return {
    file: await fs.exists(f.fitPath(rideId)),
    review: await fs.exists(documentPath(f.partition.partitionId, "review-" + rideId)),
    stored: stored.ok && stored.value !== null,
    pending: pending.ok && pending.value.some((entry) => entry.rideId === rideId),
  };
}

describe("deleting a ride", () => {
  it("removes its record, review and file, keeps a pending deletion and tells subscribers", async () => {
    const { f, rideId } = await finalizedRide();
    expect((await readReview(f.partition, rideId)).summary).not.toBeNull();
    expect(await f.finalizer.deleteRide(rideId)).toBe("deleted");
    expect(await leftOf(f, rideId)).toEqual({
      file: false,
      review: false,
      stored: false,
      pending: true,
    });
    expect(f.ridesChanged.mock.calls).toEqual([["deleted"]]);
    expect(await f.finalizer.findRide(rideId)).toEqual({ ok: true, value: null });
    expect(await f.finalizer.listRides()).toEqual({
      ok: true,
      value: { rides: [], cleanupPending: false },
    });
  });

  it("a file that cannot be removed leaves the deletion pending: hidden, and retried by each list", async () => {
    const { f, rideId } = await finalizedRide();
    const lift = f.host.faults.failWhere(
      ({ op, path }) => op === "remove" && path === f.fitPath(rideId),
    );
    expect(await f.finalizer.deleteRide(rideId)).toBe("cleanup-pending");
    expect(await f.finalizer.findRide(rideId)).toEqual({ ok: true, value: null });
    expect(await f.finalizer.listRides()).toEqual({
      ok: true,
      value: { rides: [], cleanupPending: true },
    });
    expect((await leftOf(f, rideId)).file).toBe(true);
    lift();
    expect(await f.finalizer.listRides()).toEqual({
      ok: true,
      value: { rides: [], cleanupPending: false },
    });
    expect((await leftOf(f, rideId)).file).toBe(false);
  });

  it("a sealed ride not yet finalized is finalized, released, then deleted", async () => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    expect(await f.finalizer.deleteRide(recordingId)).toBe("deleted");
    expect(await f.partition.recording.read()).toEqual({ ok: true, value: null });
    expect(await leftOf(f, recordingId)).toMatchObject({ file: false, stored: false });
  });

  it("a ride whose journal can no longer be read is deleted with its journal", async () => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    setup.host.store.putTextBytes(
      documentPath(f.partition.partitionId, HEADER_DOCUMENT),
      new TextEncoder().encode("{"),
    );
    expect(await f.finalizer.deleteRide(recordingId)).toBe("deleted");
    expect(await f.partition.recording.read()).toEqual({ ok: true, value: null });
  });

  const failures: [string, (f: FinalizerSetup, rideId: string) => unknown, string?][] = [
    ["an id that is not a ride id", () => undefined, "ride-1"],
    [
      "a pending deletion that cannot be recorded",
      (f) =>
        f.host.faults.failWhere(
          ({ op, path }) => op === "writeText" && path.includes("/.pending-deletions.json.tmp-"),
        ),
    ],
    [
      "a journal that cannot be released",
      (f) =>
        f.host.faults.failWhere(
          ({ op, path }) => op === "readText" && path.endsWith("/journal.ndjson"),
        ),
    ],
  ];
  it.each(failures)("fails for %s and still tells subscribers", async (_name, prepare, id) => {
    const { setup, recordingId } = await sealedRide();
    const f = await finalizerOn(setup.host.store);
    prepare(f, recordingId);
    expect(await f.finalizer.deleteRide(id ?? recordingId)).toBe("failed");
    expect(f.ridesChanged.mock.calls).toEqual([["deleted"]]);
    expect((await f.partition.recording.read()).ok).toBe(true);
  });
});

describe("listing and finding rides", () => {
  it("lists the rides in the document's order without the pending ones", async () => {
    const { f, rideId } = await finalizedRide();
    for (const n of [1, 2]) {
      const appended = await f.partition.rides.append(rideOf(n));
      expect(appended.ok).toBe(true);
    }
    const upserted = await f.partition.pendingDeletions.upsert({
      rideId: rideOf(1).rideId,
      riderId: f.partition.partitionId,
      state: "pending",
    });
    expect(upserted.ok).toBe(true);
    const listed = await f.finalizer.listRides();
    expect(listed.ok && listed.value.rides.map((ride) => ride.rideId)).toEqual([
      rideId,
      rideOf(2).rideId,
    ]);
    expect(await f.finalizer.findRide(rideOf(1).rideId)).toEqual({ ok: true, value: null });
    expect(await f.finalizer.findRide(rideOf(2).rideId)).toMatchObject({
      ok: true,
      value: { rideId: rideOf(2).rideId },
    });
  });

  it("answers the store's failure as it is", async () => {
    const { f, rideId } = await finalizedRide();
    f.host.faults.failWhere(({ path }) => path.endsWith("/pending-deletions.json"));
    for (const answer of [await f.finalizer.listRides(), await f.finalizer.findRide(rideId)])
      expect(answer).toMatchObject({ ok: false, failure: { kind: "io" } });
  });
});
