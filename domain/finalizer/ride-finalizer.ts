// The ride finalizer of one rider partition: turns a sealed recording into its ride record, FIT
// file and review summary, then releases the journal; answers what is pending at start-up; lists,
// finds and deletes rides. Every operation runs on one promise chain, one after another, and
// answers an outcome instead of throwing.
//
// A finalize is idempotent across crashes: each step first looks at what an earlier run left
// (the ride record, its intact file, its summary), so a run cut off anywhere and started again
// ends with one ride and one file, byte for byte the same when the clock reads the same.
//
//   sealed journal --append ride, write file, save summary--> finalized --discard journal--> released
import type { StoreResult } from "../documents/failures";
import { ioFailure } from "../documents/failures";
import { partitionDirectory } from "../documents/names";
import type { Partition } from "../documents/partition";
import type { LocalRide } from "../records/local-ride";
import type { RideJournal } from "../journal/ride-journal";
import type { RecoveredRecording } from "../journal/recover-recording";
import { readReview, saveReview, summarize } from "../rides/index";
import { reviewKey } from "../rides/ride-review";
import { rideIdParser, rideRecordingIdParser } from "../validation/identifiers";
import { buildFinalizedRide } from "./build-finalized-ride";
import {
  recoveryFailureReason,
  storageFailureReason,
  type FinalizeFailureReason,
} from "./failure-mapping";
import type { RideFitFiles } from "./ride-fit-files";

export type FinalizeOutcome =
  | { readonly kind: "finalized"; readonly rideId: string; readonly released: boolean }
  | { readonly kind: "failed"; readonly reason: FinalizeFailureReason }
  | { readonly kind: "none" }
  | { readonly kind: "not-sealed" };

export type PendingRecordingReport =
  | { readonly kind: "active" }
  | { readonly kind: "none" }
  | { readonly kind: "sealed"; readonly recordingId: string }
  | { readonly kind: "interrupted"; readonly recordingId: string }
  | {
      readonly kind: "unreadable";
      readonly recordingId: string | null;
      /** Worth trying again later. */
      readonly transient: boolean;
    };

export interface RideList {
  readonly rides: readonly LocalRide[];
  readonly cleanupPending: boolean;
}

export type DeleteOutcome = "deleted" | "cleanup-pending" | "failed";
export type RidesChange = "finalized" | "deleted";

export interface RideFinalizer {
  inspectPendingRecording(): Promise<PendingRecordingReport>;
  finalizePendingRide(recordingId: string): Promise<FinalizeOutcome>;
  discardPendingRecording(recordingId: string | null): Promise<boolean>;
  listRides(): Promise<StoreResult<RideList>>;
  findRide(rideId: string): Promise<StoreResult<LocalRide | null>>;
  deleteRide(rideId: string): Promise<DeleteOutcome>;
}

export interface RideFinalizerDependencies {
  readonly partition: Pick<
    Partition,
    "partitionId" | "documents" | "recording" | "rides" | "pendingDeletions"
  >;
  readonly journal: Pick<RideJournal, "recoverRecording" | "discard">;
  readonly fitFiles: RideFitFiles;
  /** True while a ride runs; nothing pending is touched then. */
  readonly isRideActive: () => boolean;
  readonly clock: { nowMs(): number };
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly onRidesChanged: (change: RidesChange) => void;
}

const failed = (reason: FinalizeFailureReason): FinalizeOutcome => ({ kind: "failed", reason });
const NONE: FinalizeOutcome = Object.freeze({ kind: "none" });
const parses = (id: string) => rideIdParser(id, "$").ok;

export function createRideFinalizer(deps: RideFinalizerDependencies): RideFinalizer {
  const { partition, journal, fitFiles } = deps;
  let tail: Promise<unknown> = Promise.resolve();
  let inFlight: { readonly id: string; readonly run: Promise<FinalizeOutcome> } | null = null;

  /** After everything queued before; a thrown error becomes `onThrow`'s answer. */
  function queued<T>(task: () => Promise<T>, onThrow: () => T): Promise<T> {
    const run = tail.then(task).catch(onThrow);
    tail = run;
    return run;
  }

  function notify(change: RidesChange): void {
    try {
      deps.onRidesChanged(change);
    } catch {
      // A subscriber's trouble is not the finalizer's.
    }
  }

  const pendingIds = async (): Promise<StoreResult<ReadonlySet<string>>> => {
    const listed = await partition.pendingDeletions.list();
    return listed.ok ? { ok: true, value: new Set(listed.value.map((e) => e.rideId)) } : listed;
  };

  async function findNow(rideId: string): Promise<StoreResult<LocalRide | null>> {
    const pending = await pendingIds();
    if (!pending.ok) return pending;
    if (pending.value.has(rideId)) return { ok: true, value: null };
    return partition.rides.find(rideId);
  }

  async function saveSummary(recovered: RecoveredRecording, rideId: string): Promise<void> {
    try {
      const summary = summarize(
        recovered.snapshot.content,
        recovered.header.ftpWatts,
        recovered.entries,
      );
      await saveReview(partition, rideId, { summary });
    } catch {
      // The review is the ride's extra; the ride stands without it.
    }
  }

  /** A summary for an existing ride whose review lacks one, from a journal still finalizing. */
  async function repairSummary(rideId: string): Promise<void> {
    try {
      const review = await readReview(partition, rideId);
      if (review.summary !== null) return;
      const recovered = await journal.recoverRecording();
      if (recovered.ok && recovered.value?.kind === "finalizing")
        await saveSummary(recovered.value, rideId);
    } catch {
      // As above.
    }
  }

  async function release(rideId: string): Promise<FinalizeOutcome> {
    const pointer = await partition.recording.read();
    if (!pointer.ok) return { kind: "finalized", rideId, released: false };
    if (pointer.value === null || pointer.value.id !== rideId)
      return { kind: "finalized", rideId, released: true };
    const discarded = await journal.discard();
    return { kind: "finalized", rideId, released: discarded.ok };
  }

  async function finalizeNow(recordingId: string): Promise<FinalizeOutcome> {
    if (!parses(recordingId)) return NONE;
    const rideId = recordingId;
    const pointer = await partition.recording.read();
    if (!pointer.ok) return failed(storageFailureReason(pointer.failure));
    const found = await findNow(rideId);
    if (!found.ok) return failed("store");
    const existing = found.value;
    if (pointer.value === null || pointer.value.id !== recordingId)
      return existing === null ? NONE : { kind: "finalized", rideId, released: true };
    if (existing !== null && (await fitFiles.status(existing)) === "intact") {
      await repairSummary(rideId);
      return release(rideId);
    }
    const recovered = await journal.recoverRecording();
    if (!recovered.ok) return failed(recoveryFailureReason(recovered.failure));
    const recording = recovered.value;
    if (recording === null) return NONE;
    if (recording.kind === "discarded" && existing !== null) return release(rideId);
    if (recording.kind !== "finalizing") return { kind: "not-sealed" };
    const built = buildFinalizedRide(
      {
        metadata: recording.metadata,
        header: recording.header,
        entries: recording.entries,
        snapshot: recording.snapshot,
      },
      { sha256Bytes: deps.sha256Bytes, finalizedAtMs: deps.clock.nowMs() },
    );
    if (!built.ok) return failed("invalid-recording");
    const { fitBytes } = built.value;
    // A ride written before a crash keeps its record; only its file may need writing again.
    const ride = existing ?? built.value.ride;
    if (ride.fit.sha256 !== built.value.ride.fit.sha256) return failed("invalid-recording");
    if (!(await fitFiles.write(ride, fitBytes))) return failed("io");
    if (existing === null) {
      const appended = await partition.rides.append(ride, { bypassReserve: true });
      if (!appended.ok) return failed("store");
    }
    await saveSummary(recording, rideId);
    return release(rideId);
  }

  async function inspectNow(): Promise<PendingRecordingReport> {
    if (deps.isRideActive()) return { kind: "active" };
    const pointer = await partition.recording.read();
    if (!pointer.ok)
      return {
        kind: "unreadable",
        recordingId: null,
        transient: storageFailureReason(pointer.failure) === "store",
      };
    if (pointer.value === null) return { kind: "none" };
    const recordingId = pointer.value.id;
    if (parses(recordingId)) {
      const found = await findNow(recordingId);
      if (!found.ok) return { kind: "unreadable", recordingId, transient: true };
      if (found.value !== null) {
        const finalized = await finalizeNow(recordingId);
        return finalized.kind === "finalized" && finalized.released
          ? { kind: "none" }
          : { kind: "sealed", recordingId };
      }
    }
    const recovered = await journal.recoverRecording();
    if (!recovered.ok)
      return {
        kind: "unreadable",
        recordingId,
        transient: recoveryFailureReason(recovered.failure) !== "invalid-recording",
      };
    if (recovered.value === null) return { kind: "none" };
    const { kind, recordingId: id } = recovered.value;
    return kind === "finalizing"
      ? { kind: "sealed", recordingId: id }
      : { kind: "interrupted", recordingId: id };
  }

  async function discardNow(recordingId: string | null): Promise<boolean> {
    if (deps.isRideActive()) return false;
    const pointer = await partition.recording.read();
    const allowed =
      recordingId === null
        ? !pointer.ok && storageFailureReason(pointer.failure) === "invalid-recording"
        : pointer.ok && pointer.value !== null && pointer.value.id === recordingId;
    if (!allowed) return false;
    return (await journal.discard()).ok;
  }

  /** Removes the rides, their reviews and their files; true only when all three went. */
  async function removeRideData(rideIds: ReadonlySet<string>): Promise<boolean> {
    if (rideIds.size === 0) return true;
    let rides: boolean;
    try {
      rides = (await partition.rides.remove(rideIds, { bypassReserve: true })).ok;
    } catch {
      rides = false;
    }
    let reviews = true;
    for (const id of rideIds) {
      try {
        if (!(await partition.documents.clear(reviewKey(id))).ok) reviews = false;
      } catch {
        reviews = false;
      }
    }
    const files = await fitFiles.removeAll(rideIds);
    return rides && reviews && files;
  }

  async function listNow(): Promise<StoreResult<RideList>> {
    const pending = await pendingIds();
    if (!pending.ok) return pending;
    const removed = await removeRideData(pending.value);
    const listed = await partition.rides.list();
    if (!listed.ok) return listed;
    return {
      ok: true,
      value: {
        rides: listed.value.filter((ride) => !pending.value.has(ride.rideId)),
        cleanupPending: !removed,
      },
    };
  }

  /** Whether no journal holds the ride any longer. */
  async function releaseJournalOf(rideId: string): Promise<boolean> {
    if (!rideRecordingIdParser(rideId, "$").ok) return false;
    const finalized = await finalizeNow(rideId);
    if (finalized.kind === "finalized") return finalized.released;
    if (finalized.kind === "none") return true;
    if (finalized.kind === "failed" && finalized.reason === "invalid-recording") {
      // A journal that can no longer be read goes with its ride.
      const pointer = await partition.recording.read();
      if (!pointer.ok || pointer.value?.id !== rideId) return false;
      return (await journal.discard()).ok;
    }
    return false;
  }

  async function deleteNow(rideId: string): Promise<DeleteOutcome> {
    if (!(await releaseJournalOf(rideId))) return "failed";
    const recorded = await partition.pendingDeletions.upsert(
      { rideId, riderId: partition.partitionId, state: "pending" },
      { bypassReserve: true },
    );
    if (!recorded.ok) return "failed";
    return (await removeRideData(new Set([rideId]))) ? "deleted" : "cleanup-pending";
  }

  const storeThrew = <T>(): StoreResult<T> =>
    ioFailure("list", partitionDirectory(partition.partitionId));

  return Object.freeze({
    inspectPendingRecording: () =>
      queued(inspectNow, (): PendingRecordingReport => ({
        kind: "unreadable",
        recordingId: null,
        transient: true,
      })),
    finalizePendingRide(recordingId: string): Promise<FinalizeOutcome> {
      if (inFlight !== null && inFlight.id === recordingId) return inFlight.run;
      const run = queued(
        async () => {
          const outcome = await finalizeNow(recordingId);
          if (outcome.kind === "finalized") notify("finalized");
          return outcome;
        },
        () => failed("io"),
      );
      const entry = { id: recordingId, run };
      inFlight = entry;
      void run.finally(() => {
        if (inFlight === entry) inFlight = null;
      });
      return run;
    },
    discardPendingRecording: (recordingId: string | null) =>
      queued(
        () => discardNow(recordingId),
        () => false,
      ),
    listRides: () => queued(listNow, () => storeThrew<RideList>()),
    findRide: (rideId: string) =>
      queued(
        () => findNow(rideId),
        () => storeThrew<LocalRide | null>(),
      ),
    deleteRide: (rideId: string) => {
      const run = queued(
        () => deleteNow(rideId),
        (): DeleteOutcome => "failed",
      );
      return run.then((outcome) => {
        notify("deleted");
        return outcome;
      });
    },
  });
}
