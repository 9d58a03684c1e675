// Typed access to each known document of a partition, with the rules that keep concurrent
// writers from overwriting one another's work.
import type { Parser } from "../validation/parsers";
import type { WriteOptions } from "./atomic-write";
import { isJsonValue } from "./envelope";
import {
  conflict,
  invalidPayload,
  okValue,
  okWrite,
  type Failed,
  type StoreResult,
  type WriteResult,
} from "./failures";
import type { DocumentOperations, PartitionDocuments } from "./partition-documents";
import {
  accountBindingParser,
  catalogPointerParser,
  defaultGoal,
  EMPTY_GENERATED_WORKOUTS,
  EMPTY_RIDE_SYNC,
  EMPTY_VOICE_COACH,
  ftpRecordsParser,
  generatedWorkoutsParser,
  localRidesParser,
  pendingDeletionsParser,
  rideRecordingParser,
  rideSyncParser,
  riderProfileParser,
  toWireFtpRecord,
  toWireLocalRide,
  toWirePendingDeletion,
  toWireRideRecording,
  toWireRiderProfile,
  voiceCoachParser,
  weeklyGoalParser,
} from "./payload-table";
import { quarantineDocument } from "./quarantine";
import type { LocalStoreDependencies } from "./dependencies";

type Parsed<P> = P extends Parser<infer T> ? T : never;
type Item<L> = L extends readonly (infer T)[] ? T : never;
export type RiderProfile = Parsed<typeof riderProfileParser>;
export type FtpRecord = Item<Parsed<typeof ftpRecordsParser>>;
export type RideRecording = Parsed<typeof rideRecordingParser>;
export type PendingDeletion = Item<Parsed<typeof pendingDeletionsParser>>;
export type LocalRide = Item<Parsed<typeof localRidesParser>>;
export type AccountBinding = Parsed<typeof accountBindingParser>;
export type CatalogPointer = Parsed<typeof catalogPointerParser>;

/** A write of a value whose wire copy is not plain JSON is refused before it reaches the store. */
function writeWire(
  ops: DocumentOperations,
  name: string,
  wire: unknown,
  options?: WriteOptions,
): Promise<WriteResult> {
  if (!isJsonValue(wire)) return Promise.resolve(invalidPayload(name));
  return ops.write(name, wire, options);
}

function listOf<T>(ops: DocumentOperations, name: string, parser: Parser<readonly T[]>) {
  return ops
    .read(name, parser)
    .then((r): StoreResult<readonly T[]> => (r.ok ? okValue(r.value ?? []) : r));
}

export function compareFtpRecordsOldestFirst(a: FtpRecord, b: FtpRecord): number {
  if (a.recordedAt !== b.recordedAt) return a.recordedAt < b.recordedAt ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export type BindOutcome = "bound" | "same" | "conflict";

export interface UpdatableDocument<T> {
  read(): Promise<StoreResult<T>>;
  update(fn: (current: T) => unknown, options?: WriteOptions): Promise<WriteResult>;
}

export interface PartitionRepositories {
  profile: {
    read(): Promise<StoreResult<RiderProfile | null>>;
    write(profile: RiderProfile): Promise<WriteResult>;
  };
  ftpRecords: {
    list(): Promise<StoreResult<readonly FtpRecord[]>>;
    append(record: FtpRecord): Promise<WriteResult>;
  };
  catalogPointer: {
    read(): Promise<StoreResult<CatalogPointer | null>>;
    write(pointer: CatalogPointer): Promise<WriteResult>;
  };
  recording: {
    read(): Promise<StoreResult<RideRecording | null>>;
    write(recording: RideRecording, options?: WriteOptions): Promise<WriteResult>;
    resolve(): Promise<WriteResult>;
  };
  pendingDeletions: {
    list(): Promise<StoreResult<readonly PendingDeletion[]>>;
    upsert(entry: PendingDeletion, options?: WriteOptions): Promise<WriteResult>;
  };
  rides: {
    list(): Promise<StoreResult<readonly LocalRide[]>>;
    find(rideId: string): Promise<StoreResult<LocalRide | null>>;
    append(ride: LocalRide, options?: WriteOptions): Promise<WriteResult>;
    remove(rideIds: ReadonlySet<string>, options?: WriteOptions): Promise<WriteResult>;
  };
  account: {
    read(): Promise<StoreResult<AccountBinding | null>>;
    bind(accountId: string, boundAt: string): Promise<StoreResult<BindOutcome>>;
  };
  rideSync: UpdatableDocument<Parsed<typeof rideSyncParser>>;
  generatedWorkouts: UpdatableDocument<Parsed<typeof generatedWorkoutsParser>>;
  voiceCoach: UpdatableDocument<Parsed<typeof voiceCoachParser>>;
  weeklyGoal: UpdatableDocument<Parsed<typeof weeklyGoalParser>>;
}

export function createPartitionRepositories(
  partitionId: string,
  documents: PartitionDocuments,
  deps?: LocalStoreDependencies,
): PartitionRepositories {
  const tx = documents.transaction;
  const foreign = (riderId: string) => riderId !== partitionId;

  /**
   * A document with an empty value. With `quarantineCorrupt`, a corrupt copy is moved aside at
   * the next update and the update starts from the empty value; otherwise nothing could ever
   * replace it short of erasing all rider data.
   */
  function updatable<T>(
    name: string,
    parser: Parser<T>,
    empty: T,
    quarantineCorrupt: boolean,
  ): UpdatableDocument<T> {
    return {
      read: () => documents.read(name, parser).then((r) => (r.ok ? okValue(r.value ?? empty) : r)),
      update: (fn, options) =>
        tx(async (ops) => {
          let read = await ops.read(name, parser);
          if (!read.ok && read.failure.kind === "corrupt" && quarantineCorrupt && deps) {
            const moved = await quarantineDocument(deps, partitionId, name);
            if (!moved.ok) return moved;
            read = okValue(null);
          }
          if (!read.ok) return read;
          const next = fn(read.value ?? empty);
          if (!isJsonValue(next) || !parser(next, "$").ok) return invalidPayload(name);
          return ops.write(name, next, options);
        }),
    };
  }

  return {
    profile: {
      read: () => documents.read("profile", riderProfileParser),
      write: (profile) =>
        tx(async (ops) => {
          if (profile.accountId !== partitionId) return conflict("profile");
          const stored = await ops.read("profile", riderProfileParser);
          if (!stored.ok) return stored;
          if (profile.profileRevision !== (stored.value?.profileRevision ?? 0) + 1) {
            return conflict("profile");
          }
          return writeWire(ops, "profile", toWireRiderProfile(profile));
        }),
    },

    ftpRecords: {
      list: () =>
        listOf(documents, "ftp-records", ftpRecordsParser).then((r) =>
          r.ok ? okValue([...r.value].sort(compareFtpRecordsOldestFirst)) : r,
        ),
      append: async (record) => {
        if (foreign(record.riderId)) return conflict("ftp-records");
        return tx(async (ops) => {
          const listed = await listOf(ops, "ftp-records", ftpRecordsParser);
          if (!listed.ok) return listed;
          if (listed.value.some((r) => r.id === record.id)) return conflict("ftp-records");
          const sorted = [...listed.value].sort(compareFtpRecordsOldestFirst);
          return writeWire(ops, "ftp-records", [...sorted, record].map(toWireFtpRecord));
        });
      },
    },

    catalogPointer: {
      read: () => documents.read("catalog-pointer", catalogPointerParser),
      write: (pointer) => {
        const wire = { manifestSha256: pointer.manifestSha256 };
        return isJsonValue(wire)
          ? documents.write("catalog-pointer", wire)
          : Promise.resolve(invalidPayload("catalog-pointer"));
      },
    },

    recording: {
      read: () => documents.read("recording", rideRecordingParser),
      write: async (recording, options) => {
        if (foreign(recording.riderId)) return conflict("recording");
        return tx(async (ops) => {
          const stored = await ops.read("recording", rideRecordingParser);
          if (!stored.ok) return stored;
          if (stored.value && stored.value.id !== recording.id) return conflict("recording");
          return writeWire(ops, "recording", toWireRideRecording(recording), options);
        });
      },
      resolve: () => documents.clear("recording"),
    },

    pendingDeletions: {
      list: () => listOf(documents, "pending-deletions", pendingDeletionsParser),
      upsert: async (entry, options) => {
        if (foreign(entry.riderId)) return conflict("pending-deletions");
        return tx(async (ops) => {
          const listed = await listOf(ops, "pending-deletions", pendingDeletionsParser);
          if (!listed.ok) return listed;
          const at = listed.value.findIndex((e) => e.rideId === entry.rideId);
          const next =
            at < 0 ? [...listed.value, entry] : listed.value.map((e, i) => (i === at ? entry : e));
          const written = await writeWire(
            ops,
            "pending-deletions",
            next.map(toWirePendingDeletion),
            options,
          );
          if (written.ok) return written;
          // The write may have landed before its answer was lost: what is stored decides.
          const again = await listOf(ops, "pending-deletions", pendingDeletionsParser);
          const landed =
            again.ok &&
            again.value.some((e) => e.rideId === entry.rideId && e.state === entry.state);
          return landed ? okWrite() : written;
        });
      },
    },

    rides: {
      list: () => listOf(documents, "rides", localRidesParser),
      find: (rideId) =>
        listOf(documents, "rides", localRidesParser).then((r) =>
          r.ok ? okValue(r.value.find((ride) => ride.rideId === rideId) ?? null) : r,
        ),
      append: (ride, options) =>
        tx(async (ops) => {
          const listed = await listOf(ops, "rides", localRidesParser);
          if (!listed.ok) return listed;
          const same = listed.value.find((r) => r.rideId === ride.rideId);
          if (same) {
            const identical =
              same.fit.sha256 === ride.fit.sha256 && same.fit.byteCount === ride.fit.byteCount;
            return identical ? okWrite() : conflict("rides");
          }
          return writeWire(ops, "rides", [...listed.value, ride].map(toWireLocalRide), options);
        }),
      remove: (rideIds, options) =>
        tx(async (ops) => {
          const listed = await listOf(ops, "rides", localRidesParser);
          if (!listed.ok) return listed;
          const kept = listed.value.filter((r) => !rideIds.has(r.rideId));
          if (kept.length !== listed.value.length) {
            const written = await writeWire(ops, "rides", kept.map(toWireLocalRide), options);
            if (!written.ok) return written;
          }
          return ops.sweepTemps("rides");
        }),
    },

    account: {
      read: () => documents.read("account", accountBindingParser),
      bind: (accountId, boundAt) =>
        tx(async (ops): Promise<StoreResult<BindOutcome> | Failed> => {
          const stored = await ops.read("account", accountBindingParser);
          if (!stored.ok) return stored;
          if (stored.value)
            return okValue(stored.value.accountId === accountId ? "same" : "conflict");
          const written = await ops.write("account", { accountId, boundAt });
          return written.ok ? okValue("bound") : written;
        }),
    },

    rideSync: updatable("ride-sync", rideSyncParser, EMPTY_RIDE_SYNC, false),
    generatedWorkouts: updatable(
      "generated-workouts",
      generatedWorkoutsParser,
      EMPTY_GENERATED_WORKOUTS,
      false,
    ),
    voiceCoach: updatable("voice-coach", voiceCoachParser, EMPTY_VOICE_COACH, true),
    weeklyGoal: updatable("weekly-goal", weeklyGoalParser, defaultGoal, true),
  };
}
