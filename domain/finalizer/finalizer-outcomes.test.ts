import { describe, expect, it } from "vitest";
import type { StoreFailure } from "../documents/failures";
import { documentPath } from "../documents/names";
import type { JournalFailure } from "../journal/journal-failures";
import { HEADER_DOCUMENT } from "../journal/journal-files";
import type { EngineState } from "../engine/engine-types";
import {
  createRideFinalizer,
  recoveryFailureReason,
  storageFailureReason,
  type FinalizeOutcome,
  type PendingRecordingReport,
} from "./index";
import { sha256Bytes } from "../hashing/sha256";
import {
  FIXTURE_RIDE,
  finalizerOn,
  sealedRide,
  type FinalizerSetup,
  type RideStep,
} from "../../tests/support/finalizer-setup";
import type { FakeLocalStore } from "../../tests/support/fake-local-store";
import { rideOf, uuid7 } from "../../tests/support/rider-fixtures";

const at =
  (kind: string, extra: object = {}) =>
  (state: EngineState) =>
    ({ kind, monotonicMs: state.lastMonotonicMs + 200, ...extra }) as never;

const RECORDINGS = {
  sealed: { steps: FIXTURE_RIDE, seal: true },
  "with a fractional FTP": { steps: FIXTURE_RIDE, seal: true, ftpWatts: 200.5 },
  riding: { steps: FIXTURE_RIDE.slice(0, 3), seal: false },
  discarded: {
    steps: [{ pedal: 5 }, { event: at("manualPause") }, { event: at("discard") }] as RideStep[],
    seal: false,
  },
  "without samples": {
    steps: [
      { event: at("requestEnd") },
      { event: at("endChoice", { choice: "save-ended-early" }) },
    ],
    seal: true,
  },
} as const;
type RecordingKind = keyof typeof RECORDINGS;

const recorded = new Map<RecordingKind, { store: FakeLocalStore; recordingId: string }>();

/** A fresh copy of a recorded partition, and a finalizer over it. */
async function partitionWith(kind: RecordingKind) {
  let made = recorded.get(kind);
  if (made === undefined) {
    const { steps, ...options } = RECORDINGS[kind];
    const ride = await sealedRide(steps, options);
    made = { store: ride.setup.host.store, recordingId: ride.recordingId };
    recorded.set(kind, made);
  }
  const store = made.store.clone();
  return { store, recordingId: made.recordingId, f: await finalizerOn(store) };
}

type Prepare = (f: FinalizerSetup, recordingId: string, store: FakeLocalStore) => Promise<unknown>;

const pathOf = (f: FinalizerSetup, document: string) =>
  documentPath(f.partition.partitionId, document);
const corruptDocument =
  (document: string): Prepare =>
  async (f, _id, store) =>
    store.putTextBytes(pathOf(f, document), new TextEncoder().encode("{not json"));
const failing =
  (test: (op: string, path: string) => boolean): Prepare =>
  async (f) =>
    f.host.faults.failWhere(({ op, path }) => test(op, path));
const nothing: Prepare = async () => undefined;

describe("finalize outcomes", () => {
  const cases: [string, RecordingKind, Prepare, (id: string) => FinalizeOutcome, string?][] = [
    ["an id that is not a ride id", "sealed", nothing, () => ({ kind: "none" }), "ride-1"],
    ["a pointer naming another recording", "sealed", nothing, () => ({ kind: "none" }), uuid7(5)],
    [
      "a corrupt recording pointer",
      "sealed",
      corruptDocument("recording"),
      () => ({ kind: "failed", reason: "invalid-recording" }),
    ],
    [
      "an unreadable recording pointer",
      "sealed",
      failing((op, path) => op === "readText" && path.endsWith("/recording.json")),
      () => ({ kind: "failed", reason: "store" }),
    ],
    [
      "an unreadable rides document",
      "sealed",
      failing((_op, path) => path.endsWith("/rides.json")),
      () => ({ kind: "failed", reason: "store" }),
    ],
    [
      "a corrupt recording header",
      "sealed",
      corruptDocument(HEADER_DOCUMENT),
      () => ({ kind: "failed", reason: "invalid-recording" }),
    ],
    [
      "an unreadable journal file",
      "sealed",
      failing((op, path) => op === "readText" && path.endsWith("/journal.ndjson")),
      () => ({ kind: "failed", reason: "io" }),
    ],
    ["a ride still being recorded", "riding", nothing, () => ({ kind: "not-sealed" })],
    [
      "a journal ending discarded, without a ride",
      "discarded",
      nothing,
      () => ({ kind: "not-sealed" }),
    ],
    [
      "a sealed ride the FIT writer refuses (a fractional FTP)",
      "with a fractional FTP",
      nothing,
      () => ({ kind: "failed", reason: "invalid-recording" }),
    ],
    [
      "a ride already recorded with another FIT file",
      "sealed",
      async (f, id) => {
        const appended = await f.partition.rides.append({ ...rideOf(1), rideId: id });
        if (!appended.ok) throw new Error("append");
      },
      () => ({ kind: "failed", reason: "invalid-recording" }),
    ],
    [
      "a FIT file that cannot be written",
      "sealed",
      failing((op) => op === "writeBytes"),
      () => ({ kind: "failed", reason: "io" }),
    ],
    [
      "a ride record that cannot be appended",
      "sealed",
      failing((op, path) => op === "writeText" && path.includes("/.rides.json.tmp-")),
      () => ({ kind: "failed", reason: "store" }),
    ],
    [
      "a journal that cannot be released",
      "sealed",
      failing((op, path) => op === "remove" && path.endsWith("/recording.json")),
      (id) => ({ kind: "finalized", rideId: id, released: false }),
    ],
  ];
  it.each(cases)("%s", async (_name, kind, prepare, expected, id) => {
    const { store, recordingId, f } = await partitionWith(kind);
    await prepare(f, recordingId, store);
    const outcome = await f.finalizer.finalizePendingRide(id ?? recordingId);
    expect(outcome).toEqual(expected(recordingId));
    expect(f.ridesChanged).toHaveBeenCalledTimes(outcome.kind === "finalized" ? 1 : 0);
  });

  it("a thrown error is failed io, and the chain goes on", async () => {
    const { f, recordingId } = await partitionWith("sealed");
    let throwOnce = true;
    const finalizer = createRideFinalizer({
      partition: {
        ...f.partition,
        recording: {
          ...f.partition.recording,
          read: () => {
            if (!throwOnce) return f.partition.recording.read();
            throwOnce = false;
            throw new Error("boom");
          },
        },
      },
      journal: f.another(),
      fitFiles: f.fitFiles,
      isRideActive: () => false,
      clock: f.deps.clock,
      sha256Bytes,
      onRidesChanged: () => {
        throw new Error("a subscriber failing changes nothing");
      },
    });
    expect(await finalizer.finalizePendingRide(recordingId)).toEqual({
      kind: "failed",
      reason: "io",
    });
    expect(await finalizer.finalizePendingRide(recordingId)).toMatchObject({ kind: "finalized" });
  });
});

describe("how failures count", () => {
  const storage: [StoreFailure, string][] = [
    [{ kind: "corrupt", document: "d", path: "p", reason: "checksum" }, "invalid-recording"],
    [{ kind: "unsupported-schema", found: 2, supported: 1 }, "invalid-recording"],
    [{ kind: "io", operation: "readText", path: "p" }, "store"],
    [{ kind: "low-storage", availableBytes: 1, requiredBytes: 2 }, "store"],
    [{ kind: "conflict", document: "d" }, "store"],
    [{ kind: "invalid-payload", document: "d" }, "store"],
  ];
  it.each(storage)("storage %o counts as %s", (failure, reason) => {
    expect(storageFailureReason(failure)).toBe(reason);
  });

  const recovery: [JournalFailure, string][] = [
    [{ kind: "invalid", reason: "header" }, "invalid-recording"],
    [{ kind: "store", failure: storage[0]![0] }, "invalid-recording"],
    [{ kind: "store", failure: storage[1]![0] }, "invalid-recording"],
    [{ kind: "store", failure: storage[2]![0] }, "io"],
    [{ kind: "io", operation: "readText", path: "p" }, "io"],
    [{ kind: "no-active-recording" }, "io"],
  ];
  it.each(recovery)("recovery %o counts as %s", (failure, reason) => {
    expect(recoveryFailureReason(failure)).toBe(reason);
  });
});

describe("what is pending at start-up", () => {
  const cases: [string, RecordingKind, Prepare, (id: string) => PendingRecordingReport][] = [
    ["a sealed recording", "sealed", nothing, (id) => ({ kind: "sealed", recordingId: id })],
    ["an interrupted ride", "riding", nothing, (id) => ({ kind: "interrupted", recordingId: id })],
    [
      "a journal ending discarded",
      "discarded",
      nothing,
      (id) => ({ kind: "interrupted", recordingId: id }),
    ],
    [
      "a sealed ride already finalized but not released",
      "sealed",
      async (f, id) => {
        const lift = f.host.faults.failWhere(
          ({ op, path }) => op === "remove" && path.endsWith("/recording.json"),
        );
        expect(await f.finalizer.finalizePendingRide(id)).toMatchObject({ released: false });
        lift();
      },
      () => ({ kind: "none" }),
    ],
    [
      "a corrupt pointer",
      "sealed",
      corruptDocument("recording"),
      () => ({ kind: "unreadable", recordingId: null, transient: false }),
    ],
    [
      "an unreadable pointer",
      "sealed",
      failing((op, path) => op === "readText" && path.endsWith("/recording.json")),
      () => ({ kind: "unreadable", recordingId: null, transient: true }),
    ],
    [
      "an unreadable rides document",
      "sealed",
      failing((_op, path) => path.endsWith("/rides.json")),
      (id) => ({ kind: "unreadable", recordingId: id, transient: true }),
    ],
    [
      "a corrupt header",
      "sealed",
      corruptDocument(HEADER_DOCUMENT),
      (id) => ({ kind: "unreadable", recordingId: id, transient: false }),
    ],
    [
      "an unreadable journal",
      "sealed",
      failing((op, path) => op === "readText" && path.endsWith("/journal.ndjson")),
      (id) => ({ kind: "unreadable", recordingId: id, transient: true }),
    ],
  ];
  it.each(cases)("%s", async (_name, kind, prepare, expected) => {
    const { store, recordingId, f } = await partitionWith(kind);
    await prepare(f, recordingId, store);
    expect(await f.finalizer.inspectPendingRecording()).toEqual(expected(recordingId));
  });

  it("during a ride answers active without reading anything", async () => {
    const { f } = await partitionWith("sealed");
    f.rideActive = true;
    const calls = f.host.faults.calls.length;
    expect(await f.finalizer.inspectPendingRecording()).toEqual({ kind: "active" });
    expect(f.host.faults.calls.length).toBe(calls);
  });

  it("nothing pending after the ride is finalized", async () => {
    const { f, recordingId } = await partitionWith("sealed");
    await f.finalizer.finalizePendingRide(recordingId);
    expect(await f.finalizer.inspectPendingRecording()).toEqual({ kind: "none" });
  });
});

describe("discarding a pending recording", () => {
  const cases: [string, Prepare, "id" | "other" | null, boolean][] = [
    ["during a ride", async (f) => (f.rideActive = true), "id", false],
    ["the recording the pointer names", nothing, "id", true],
    ["another recording", nothing, "other", false],
    ["no id while the pointer reads", nothing, null, false],
    ["no id and a corrupt pointer", corruptDocument("recording"), null, true],
    [
      "no id and an unreadable pointer",
      failing((op, path) => op === "readText" && path.endsWith("/recording.json")),
      null,
      false,
    ],
  ];
  it.each(cases)("%s", async (_name, prepare, which, discarded) => {
    const { store, recordingId, f } = await partitionWith("riding");
    await prepare(f, recordingId, store);
    const id = which === "id" ? recordingId : which === "other" ? uuid7(5) : null;
    expect(await f.finalizer.discardPendingRecording(id)).toBe(discarded);
    const after = await finalizerOn(store);
    expect(await after.finalizer.inspectPendingRecording()).toEqual(
      discarded ? { kind: "none" } : expect.not.objectContaining({ kind: "none" }),
    );
  });
});
