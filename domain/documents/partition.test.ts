import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { envelopeText, OTHER_PID, PID, put, stored } from "../../tests/support/store-files";
import {
  ftpRecordOf,
  profileOf,
  recordingOf,
  rideOf,
  uuid7,
} from "../../tests/support/rider-fixtures";
import type { MigrationStep } from "./dependencies";
import { documentPath, partitionDirectory } from "./names";
import { openLocalStore } from "./open-store";
import { createPartition, type Partition } from "./partition";
import type { PartitionRepositories } from "./repositories";

async function opened(prepare: (store: FakeLocalStore) => void = () => {}) {
  const store = new FakeLocalStore();
  const host = createFakeHost(store);
  const deps = storeDependencies(host);
  const first = await openLocalStore(deps);
  if (!first.ok) throw new Error("open");
  // Re-home the fixture partition at the fixed id the record fixtures use.
  const dir = partitionDirectory(PID);
  store.execute({ op: "directory", path: `${dir}/rides` });
  store.execute({ op: "directory", path: `${dir}/recordings` });
  prepare(store);
  return { store, host, deps, partition: createPartition(deps, PID, 1) };
}

const PROFILE = documentPath(PID, "profile");
const anyJson = (x: unknown) => ({ ok: true as const, value: x });

describe("partition documents", () => {
  it("raises the revision by one on every write", async () => {
    const { store, partition } = await opened();
    for (const n of [1, 2, 3]) {
      expect(await partition.documents.write("training-v1", { n })).toEqual({ ok: true });
      expect(stored(store, documentPath(PID, "training-v1"))).toMatchObject({
        revision: n,
        payload: { n },
      });
    }
    expect(await partition.documents.read("training-v1", anyJson)).toEqual({
      ok: true,
      value: { n: 3 },
    });
  });

  it.each([
    [
      "write",
      (p: Partition) => p.documents.write("partition", {}),
      { kind: "io", operation: "reserved-document", path: documentPath(PID, "partition") },
    ],
    [
      "clear",
      (p: Partition) => p.documents.clear("partition"),
      { kind: "io", operation: "reserved-document", path: documentPath(PID, "partition") },
    ],
    [
      "read of a bad name",
      (p: Partition) => p.documents.read("Profile", anyJson),
      { kind: "io", operation: "document-name", path: "Profile" },
    ],
    [
      "write of a bad name",
      (p: Partition) => p.documents.write("9lives", {}),
      { kind: "io", operation: "document-name", path: "9lives" },
    ],
    [
      "sweep of a bad name",
      (p: Partition) => p.documents.sweepTemps("a/b"),
      { kind: "io", operation: "document-name", path: "a/b" },
    ],
    [
      "write of a known document with a wrong payload",
      (p: Partition) => p.documents.write("weekly-goal", { minutes: 45 }),
      { kind: "invalid-payload", document: "weekly-goal" },
    ],
  ])("refuses %s", async (_n, call, failure) => {
    const { partition } = await opened();
    expect(await call(partition)).toEqual({ ok: false, failure });
  });

  it("restores a document from a temporary file left by a crash before reading it", async () => {
    const { store, partition } = await opened((s) =>
      put(
        s,
        `${partitionDirectory(PID)}/.profile.json.tmp-0011223344556677`,
        envelopeText({ document: "profile", revision: 2, payload: profileOf(2) }),
      ),
    );
    const read = await partition.profile.read();
    expect(read.ok && read.value?.profileRevision).toBe(2);
    expect(store.paths().some((p) => p.includes(".tmp-"))).toBe(false);
  });

  it("a cleared document stays cleared even with an older temporary file beside it", async () => {
    const { store, partition } = await opened((s) => {
      put(s, PROFILE, envelopeText({ document: "profile", revision: 3, payload: profileOf(3) }));
      put(
        s,
        `${partitionDirectory(PID)}/.profile.json.tmp-00`,
        envelopeText({ document: "profile", revision: 2, payload: profileOf(2) }),
      );
    });
    expect(await partition.documents.clear("profile")).toEqual({ ok: true });
    expect(await partition.profile.read()).toEqual({ ok: true, value: null });
    expect(store.paths().filter((p) => p.includes("profile"))).toEqual([]);
  });

  it("blocks writes over a corrupt document and refuses a newer one", async () => {
    const { store, partition } = await opened((s) => put(s, PROFILE, "{torn"));
    const corrupt = { kind: "corrupt", document: "profile", path: PROFILE, reason: "unreadable" };
    expect(await partition.documents.write("profile", profileOf(1))).toEqual({
      ok: false,
      failure: corrupt,
    });
    expect(store.textAt(PROFILE)).toBe("{torn");
    put(
      store,
      PROFILE,
      envelopeText({ document: "profile", schemaVersion: 2, payload: profileOf(1) }),
    );
    const newer = { ok: false, failure: { kind: "unsupported-schema", found: 2, supported: 1 } };
    expect(await partition.documents.write("profile", profileOf(2))).toEqual(newer);
    expect(await partition.profile.read()).toEqual(newer);
  });

  it("migrates on read and writes the migrated envelope back", async () => {
    const { store, deps } = await opened((s) =>
      put(s, PROFILE, envelopeText({ document: "profile", revision: 5, payload: profileOf(5) })),
    );
    const step: MigrationStep = (e) => ({ ...e, schemaVersion: 2 });
    const partition = createPartition({ ...deps, migrations: new Map([[1, step]]) }, PID, 2);
    const read = await partition.profile.read();
    expect(read.ok && read.value?.profileRevision).toBe(5);
    expect(stored(store, PROFILE)).toMatchObject({ schemaVersion: 2, revision: 5 });
  });

  it("keeps a read-modify-write whole inside a transaction", async () => {
    const { partition } = await opened();
    const records = [1, 2, 3, 4].map((n) => ftpRecordOf(n, `2026-01-0${n}T00:00:00.000Z`));
    const results = await Promise.all(records.map((r) => partition.ftpRecords.append(r)));
    expect(results.every((r) => r.ok)).toBe(true);
    const listed = await partition.ftpRecords.list();
    expect(listed.ok && listed.value.map((r) => r.id)).toEqual(records.map((r) => r.id));
  });
});

type Call = (r: PartitionRepositories) => Promise<unknown>;
describe("repository rules", () => {
  const conflict = (document: string) => ({ ok: false, failure: { kind: "conflict", document } });
  const done = { ok: true };
  const cases: [string, Call[], unknown][] = [
    ["profile at revision 1 on an empty partition", [(r) => r.profile.write(profileOf(1))], done],
    [
      "profile with a stale revision",
      [(r) => r.profile.write(profileOf(1)), (r) => r.profile.write(profileOf(1))],
      conflict("profile"),
    ],
    ["profile skipping a revision", [(r) => r.profile.write(profileOf(2))], conflict("profile")],
    [
      "profile of another partition",
      [(r) => r.profile.write(profileOf(1, { accountId: OTHER_PID }))],
      conflict("profile"),
    ],
    [
      "FTP record twice",
      [
        (r) => r.ftpRecords.append(ftpRecordOf(1, "2026-01-01T00:00:00.000Z")),
        (r) => r.ftpRecords.append(ftpRecordOf(1, "2026-01-02T00:00:00.000Z")),
      ],
      conflict("ftp-records"),
    ],
    [
      "FTP record of another rider",
      [
        (r) =>
          r.ftpRecords.append(ftpRecordOf(1, "2026-01-01T00:00:00.000Z", { riderId: OTHER_PID })),
      ],
      conflict("ftp-records"),
    ],
    [
      "the same recording again",
      [
        (r) => r.recording.write(recordingOf(1)),
        (r) => r.recording.write(recordingOf(1, { status: "finalizing" })),
      ],
      done,
    ],
    [
      "a second recording",
      [(r) => r.recording.write(recordingOf(1)), (r) => r.recording.write(recordingOf(2))],
      conflict("recording"),
    ],
    [
      "a recording of another rider",
      [(r) => r.recording.write(recordingOf(1, { riderId: OTHER_PID }))],
      conflict("recording"),
    ],
    [
      "the same finalized ride twice",
      [(r) => r.rides.append(rideOf(1)), (r) => r.rides.append(rideOf(1))],
      done,
    ],
    [
      "a ride again with other FIT data",
      [(r) => r.rides.append(rideOf(1)), (r) => r.rides.append(rideOf(1, "b".repeat(64)))],
      conflict("rides"),
    ],
    [
      "a ride again with another FIT size",
      [(r) => r.rides.append(rideOf(1)), (r) => r.rides.append(rideOf(1, "a".repeat(64), 1001))],
      conflict("rides"),
    ],
    [
      "a pending deletion of another rider",
      [
        (r) =>
          r.pendingDeletions.upsert({ rideId: uuid7(1), riderId: OTHER_PID, state: "pending" }),
      ],
      conflict("pending-deletions"),
    ],
    [
      "a first account binding",
      [(r) => r.account.bind(OTHER_PID, "2026-01-05T06:30:00.000Z")],
      { ok: true, value: "bound" },
    ],
    [
      "the same binding again",
      [
        (r) => r.account.bind(OTHER_PID, "2026-01-05T06:30:00.000Z"),
        (r) => r.account.bind(OTHER_PID, "2026-01-06T06:30:00.000Z"),
      ],
      { ok: true, value: "same" },
    ],
    [
      "a binding to another account",
      [
        (r) => r.account.bind(OTHER_PID, "2026-01-05T06:30:00.000Z"),
        (r) => r.account.bind(PID, "2026-01-06T06:30:00.000Z"),
      ],
      { ok: true, value: "conflict" },
    ],
  ];
  it.each(cases)("%s", async (_n, calls, last) => {
    const { partition } = await opened();
    let result: unknown;
    for (const call of calls) result = await call(partition);
    expect(result).toEqual(last);
  });

  it("writes a ride list only when the second append adds nothing", async () => {
    const { store, partition } = await opened();
    await partition.rides.append(rideOf(1));
    const before = stored(store, documentPath(PID, "rides"))?.revision;
    await partition.rides.append(rideOf(1));
    expect(stored(store, documentPath(PID, "rides"))?.revision).toBe(before);
    expect(await partition.rides.find(uuid7(1))).toMatchObject({
      ok: true,
      value: { rideId: uuid7(1) },
    });
    expect(await partition.rides.find(uuid7(2))).toEqual({ ok: true, value: null });
  });

  it("removes rides, and writes nothing when none of the ids is stored", async () => {
    const { store, partition } = await opened();
    await partition.rides.append(rideOf(1));
    await partition.rides.append(rideOf(2));
    expect(await partition.rides.remove(new Set([uuid7(9)]))).toEqual({ ok: true });
    expect(stored(store, documentPath(PID, "rides"))?.revision).toBe(2);
    expect(await partition.rides.remove(new Set([uuid7(1)]))).toEqual({ ok: true });
    const listed = await partition.rides.list();
    expect(listed.ok && listed.value.map((r) => r.rideId)).toEqual([uuid7(2)]);
  });

  it("lists FTP records oldest first by instant text, then id", async () => {
    const { partition } = await opened();
    await partition.ftpRecords.append(ftpRecordOf(3, "2026-01-02T00:00:00.000Z"));
    await partition.ftpRecords.append(ftpRecordOf(2, "2026-01-01T00:00:00.000Z"));
    await partition.ftpRecords.append(ftpRecordOf(1, "2026-01-02T00:00:00.000Z"));
    const listed = await partition.ftpRecords.list();
    expect(listed.ok && listed.value.map((r) => r.id)).toEqual([uuid7(2), uuid7(1), uuid7(3)]);
  });

  it("replaces a pending deletion of the same ride, and trusts what landed when the answer is lost", async () => {
    const { store, host, partition } = await opened();
    const entry = { rideId: uuid7(1), riderId: PID, state: "pending" as const };
    await partition.pendingDeletions.upsert(entry);
    await partition.pendingDeletions.upsert({ ...entry, state: "verified_gone" });
    const listed = await partition.pendingDeletions.list();
    expect(listed.ok && listed.value).toEqual([{ ...entry, state: "verified_gone" }]);
    // The move lands but its answer is lost: the entry is there, so the upsert succeeded.
    const moves = host.faults.calls.filter((c) => c.op === "move").length;
    host.faults.failNth("move", moves + 1, "storage", { afterRun: true });
    const second = { ...entry, rideId: uuid7(2) };
    expect(await partition.pendingDeletions.upsert(second)).toEqual({ ok: true });
    expect(stored(store, documentPath(PID, "pending-deletions"))?.payload).toEqual([
      { ...entry, state: "verified_gone" },
      second,
    ]);
  });

  it("answers the write failure when the entry did not land", async () => {
    const { host, partition } = await opened();
    host.faults.failNth(
      "writeText",
      host.faults.calls.filter((c) => c.op === "writeText").length + 1,
    );
    const entry = { rideId: uuid7(1), riderId: PID, state: "pending" as const };
    expect(await partition.pendingDeletions.upsert(entry)).toMatchObject({
      ok: false,
      failure: { kind: "io", operation: "writeText" },
    });
  });

  it.each([
    ["rideSync", "ride-sync", { rides: [], consent: {} }],
    [
      "generatedWorkouts",
      "generated-workouts",
      { noticeVersion: null, workouts: [], deletedIds: [] },
    ],
    ["voiceCoach", "voice-coach", { noticeVersion: null }],
    ["weeklyGoal", "weekly-goal", { minutes: 300 }],
  ] as const)(
    "%s reads its empty value and updates through a checked function",
    async (key, name, empty) => {
      const { store, partition } = await opened();
      const repo = partition[key] as unknown as PartitionRepositories["weeklyGoal"];
      expect(await repo.read()).toEqual({ ok: true, value: empty });
      expect(await repo.update(() => ({ surely: "not this" }))).toEqual({
        ok: false,
        failure: { kind: "invalid-payload", document: name },
      });
      expect(await repo.update(() => new Date(0))).toEqual({
        ok: false,
        failure: { kind: "invalid-payload", document: name },
      });
      expect(await repo.update((current) => current)).toEqual({ ok: true });
      expect(stored(store, documentPath(PID, name))).toMatchObject({ revision: 1, payload: empty });
    },
  );

  it.each([
    ["voiceCoach", "voice-coach", { noticeVersion: "voice-coach-v1" }],
    ["weeklyGoal", "weekly-goal", { minutes: 600 }],
  ] as const)("%s moves a corrupt document aside at the next update", async (key, name, next) => {
    const path = documentPath(PID, name);
    const { store, partition } = await opened((s) => put(s, path, "{torn"));
    const repo = partition[key] as unknown as PartitionRepositories["weeklyGoal"];
    expect(await repo.read()).toMatchObject({
      ok: false,
      failure: { kind: "corrupt", document: name },
    });
    expect(await repo.update(() => next)).toEqual({ ok: true });
    expect(await repo.read()).toEqual({ ok: true, value: next });
    const aside = store
      .paths()
      .filter((p) => p.startsWith(`${partitionDirectory(PID)}/${name}.corrupt-`));
    expect(aside.map((p) => store.textAt(p))).toEqual(["{torn"]);
  });

  it.each([
    ["rideSync", "ride-sync"],
    ["generatedWorkouts", "generated-workouts"],
  ] as const)("%s leaves a corrupt document to its owner", async (key, name) => {
    const path = documentPath(PID, name);
    const { store, partition } = await opened((s) => put(s, path, "{torn"));
    const repo = partition[key] as unknown as PartitionRepositories["weeklyGoal"];
    expect(await repo.update((c) => c)).toMatchObject({ ok: false, failure: { kind: "corrupt" } });
    expect(store.textAt(path)).toBe("{torn");
  });
});

describe("wipe", () => {
  it("refuses while a recording is pending, naming it", async () => {
    const { partition } = await opened();
    await partition.recording.write(recordingOf(7));
    expect(await partition.wipe({ pendingRecording: "refuse" })).toEqual({
      ok: false,
      failure: { kind: "pending-recording", recordingId: uuid7(7) },
    });
  });

  it.each([
    ["refuse", "{torn", false],
    ["discard", "{torn", true],
    ["discard", null, true],
  ] as const)("with %s and recording %s, wipes: %s", async (mode, recording, wiped) => {
    const { store, partition } = await opened((s) => {
      if (recording !== null) put(s, documentPath(PID, "recording"), recording);
    });
    const result = await partition.wipe({ pendingRecording: mode });
    expect(result.ok).toBe(wiped);
    expect(store.paths().some((p) => p.startsWith(partitionDirectory(PID)))).toBe(!wiped);
    if (wiped) expect(store.paths()).not.toContain("local.json");
  });

  it("answers io failures of the recording read even when discarding", async () => {
    const { host, partition } = await opened();
    host.faults.failNth("exists", host.faults.calls.filter((c) => c.op === "exists").length + 1);
    expect(await partition.wipe({ pendingRecording: "discard" })).toMatchObject({
      ok: false,
      failure: { kind: "io", operation: "exists" },
    });
  });
});
