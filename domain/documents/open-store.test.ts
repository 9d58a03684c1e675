import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { envelopeText, mkdir, OTHER_PID, PID, put, stored } from "../../tests/support/store-files";
import type { MigrationStep } from "./dependencies";
import { documentPath, partitionDirectory } from "./names";
import { openLocalStore } from "./open-store";
import { createPartition } from "./partition";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";

const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const root = (activePartitionId: string, extra: object = {}) =>
  envelopeText({ document: "root", partitionId: null, payload: { activePartitionId }, ...extra });

function setup(prepare: (store: FakeLocalStore) => void = () => {}) {
  const store = new FakeLocalStore();
  prepare(store);
  const host = createFakeHost(store);
  return { store, host, deps: storeDependencies(host) };
}

function withPartition(store: FakeLocalStore, id = PID) {
  mkdir(store, partitionDirectory(id));
  put(
    store,
    documentPath(id, "partition"),
    envelopeText({
      document: "partition",
      partitionId: id,
      payload: { partitionId: id, createdAt: "2026-01-01T00:00:00.000Z" },
    }),
  );
}

describe("opening the local store", () => {
  it("creates the first partition on an empty store", async () => {
    const { store, deps } = setup();
    const opened = await openLocalStore(deps);
    if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
    const id = opened.partition.partitionId;
    expect(id).toMatch(UUID_V7);
    const dir = partitionDirectory(id);
    expect(store.paths()).toEqual([
      "local.json",
      "partitions",
      dir,
      `${dir}/partition.json`,
      `${dir}/recordings`,
      `${dir}/rides`,
    ]);
    const createdAt = new Date(deps.clock.nowMs()).toISOString();
    expect(stored(store, `${dir}/partition.json`)).toMatchObject({
      revision: 1,
      writtenAt: createdAt,
      payload: { partitionId: id, createdAt },
    });
    expect(stored(store, "local.json")).toMatchObject({
      revision: 1,
      partitionId: null,
      document: "root",
      payload: { activePartitionId: id },
    });
  });

  it("adopts the one partition left when the root is missing, and writes a new root", async () => {
    const { store, deps } = setup((s) => {
      withPartition(s);
      mkdir(s, "partitions/not-a-partition");
    });
    const opened = await openLocalStore(deps);
    expect(opened.ok && opened.partition.partitionId).toBe(PID);
    expect(stored(store, "local.json")).toMatchObject({
      revision: 1,
      payload: { activePartitionId: PID },
    });
  });

  it("creates a third partition when two are left without a root", async () => {
    const { store, deps } = setup((s) => {
      withPartition(s);
      withPartition(s, OTHER_PID);
    });
    const opened = await openLocalStore(deps);
    const id = opened.ok ? opened.partition.partitionId : "";
    expect([PID, OTHER_PID]).not.toContain(id);
    expect(stored(store, "local.json")?.payload).toEqual({ activePartitionId: id });
    expect(store.paths()).toContain(documentPath(PID, "partition"));
  });

  it("re-points a root whose partition is gone at a new partition", async () => {
    const { store, deps } = setup((s) => put(s, "local.json", root(PID, { revision: 4 })));
    const opened = await openLocalStore(deps);
    const id = opened.ok ? opened.partition.partitionId : "";
    expect(id).not.toBe(PID);
    expect(stored(store, "local.json")).toMatchObject({
      revision: 1,
      payload: { activePartitionId: id },
    });
  });

  it("opens the partition the root names and makes its subdirectories", async () => {
    const { store, deps } = setup((s) => {
      withPartition(s);
      put(s, "local.json", root(PID));
    });
    const opened = await openLocalStore(deps);
    expect(opened.ok && opened.partition.partitionId).toBe(PID);
    expect(store.paths()).toEqual(
      expect.arrayContaining([
        `${partitionDirectory(PID)}/recordings`,
        `${partitionDirectory(PID)}/rides`,
      ]),
    );
  });

  const profilePath = documentPath(PID, "profile");
  const profile = {
    accountId: PID,
    currentFtpRecordId: null,
    unitSystem: "metric",
    interfaceLocale: "en",
    profileRevision: 1,
  };
  const failures: [string, (s: FakeLocalStore) => void, unknown][] = [
    [
      "a start-up document with an altered payload",
      (s) =>
        put(
          s,
          profilePath,
          envelopeText({ document: "profile", payload: profile }).replace('"en"', '"es-MX"'),
        ),
      { kind: "corrupt", document: "profile", path: profilePath, reason: "checksum" },
    ],
    [
      "a start-up document from a newer version",
      (s) =>
        put(
          s,
          profilePath,
          envelopeText({ document: "profile", schemaVersion: 2, payload: profile }),
        ),
      { kind: "unsupported-schema", found: 2, supported: 1 },
    ],
    [
      "a start-up document whose payload is not its record",
      (s) =>
        put(
          s,
          profilePath,
          envelopeText({ document: "profile", payload: { ...profile, unitSystem: "nautical" } }),
        ),
      { kind: "corrupt", document: "profile", path: profilePath, reason: "payload" },
    ],
    [
      "a root from a newer version",
      (s) => put(s, "local.json", root(PID, { schemaVersion: 3 })),
      { kind: "unsupported-schema", found: 3, supported: 1 },
    ],
    [
      "a root whose payload is not a pointer",
      (s) =>
        put(
          s,
          "local.json",
          envelopeText({
            document: "root",
            partitionId: null,
            payload: { activePartitionId: "x" },
          }),
        ),
      { kind: "corrupt", document: "root", path: "local.json", reason: "payload" },
    ],
  ];
  it.each(failures)("fails on %s and changes nothing", async (_n, damage, failure) => {
    const { store, deps } = setup((s) => {
      withPartition(s);
      put(s, "local.json", root(PID));
      mkdir(s, `${partitionDirectory(PID)}/recordings`);
      mkdir(s, `${partitionDirectory(PID)}/rides`);
      damage(s);
    });
    const before = store.clone();
    expect(await openLocalStore(deps)).toEqual({ ok: false, failure });
    expect(store.paths()).toEqual(before.paths());
    for (const p of store.paths()) expect(store.textAt(p)).toBe(before.textAt(p));
  });

  it("ignores a document outside the start-up set however damaged", async () => {
    const { deps } = setup((s) => {
      withPartition(s);
      put(s, "local.json", root(PID));
      put(s, documentPath(PID, "weekly-goal"), "{damaged");
    });
    expect((await openLocalStore(deps)).ok).toBe(true);
  });

  it("migrates the root and start-up documents and writes them back in order", async () => {
    const { store, host, deps } = setup((s) => {
      withPartition(s);
      put(s, "local.json", root(PID));
      put(
        s,
        profilePath,
        envelopeText({
          document: "profile",
          revision: 6,
          payload: { ...profile, unitSystem: "imperial" },
        }),
      );
    });
    const step: MigrationStep = (e) => ({ ...e, schemaVersion: 2 });
    const opened = await openLocalStore({
      ...deps,
      supportedSchemaVersion: 2,
      migrations: new Map([[1, step]]),
    });
    expect(opened.ok).toBe(true);
    const moves = host.faults.calls
      .filter((c) => c.op === "move")
      .map((c) => c.path.replace(/\.tmp-.*/, ""));
    expect(moves).toEqual([
      ".local.json",
      `${partitionDirectory(PID)}/.partition.json`,
      `${partitionDirectory(PID)}/.profile.json`,
    ]);
    expect(stored(store, profilePath)).toMatchObject({
      schemaVersion: 2,
      revision: 6,
      payload: { unitSystem: "imperial" },
    });
    expect(stored(store, "local.json")).toMatchObject({ schemaVersion: 2 });
  });

  it("refuses to create a partition with too little free space", async () => {
    const { store, deps } = setup((s) => (s.freeBytes = 10_485_759));
    expect(await openLocalStore(deps)).toEqual({
      ok: false,
      failure: { kind: "low-storage", availableBytes: 10_485_759, requiredBytes: 10_485_760 },
    });
    expect(store.paths()).toEqual(["partitions"]);
  });

  it.each([
    ["writeText", 1],
    ["writeText", 2],
    ["directory", 4],
  ] as const)(
    "removes a new partition directory when creating it fails (%s #%d)",
    async (op, n) => {
      const { store, host, deps } = setup();
      host.faults.failNth(op, n);
      expect((await openLocalStore(deps)).ok).toBe(false);
      expect(store.paths().filter((p) => p.startsWith("partitions/"))).toEqual([]);
    },
  );

  it.each([
    ["directory", 1, { kind: "io", operation: "ensureDirectory", path: "partitions" }],
    ["list", 2, { kind: "io", operation: "list", path: "partitions" }],
    ["capacity", 1, { kind: "io", operation: "availableBytes", path: "local.json" }],
  ] as const)("a failed %s #%d answers %o", async (op, n, failure) => {
    const { host, deps } = setup();
    host.faults.failNth(op, n);
    expect(await openLocalStore(deps)).toEqual({ ok: false, failure });
  });

  it("runs opens one after another, so two first opens share one partition", async () => {
    const { store, deps } = setup();
    const [a, b] = await Promise.all([openLocalStore(deps), openLocalStore(deps)]);
    expect(a.ok && b.ok && a.partition.partitionId === b.partition.partitionId).toBe(true);
    expect(store.paths().filter((p) => /^partitions\/[^/]+$/.test(p))).toHaveLength(1);
  });
});

/** A host whose first `move` waits until released, as a write between its two steps. */
function holdingFirstMove(store: FakeLocalStore) {
  const host = createFakeHost(store);
  let release!: () => void;
  let reached!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  const moveReached = new Promise<void>((r) => (reached = r));
  let held = false;
  const bridge: HostBridge = {
    createChannel: host.createChannel,
    async invoke(command, args) {
      if (!held && (args?.request as { op?: string } | undefined)?.op === "move") {
        held = true;
        reached();
        await gate;
      }
      return host.invoke(command, args);
    },
  };
  return { deps: storeDependencies(bridge), moveReached, release };
}

const settleEverything = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

describe("reopening while a write is under way", () => {
  const notes = documentPath(PID, "notes");
  it.each([
    ["replaces the document", true],
    ["creates the document", false],
  ])("waits for a write that %s before recovering its partition", async (_n, present) => {
    const store = new FakeLocalStore();
    withPartition(store);
    put(store, "local.json", root(PID));
    if (present) put(store, notes, envelopeText({ document: "notes", payload: { n: 1 } }));
    const { deps, moveReached, release } = holdingFirstMove(store);
    const partition = createPartition(deps, PID, 1);

    const write = partition.documents.write("notes", { n: 2 });
    await moveReached;
    const reopen = openLocalStore(deps);
    await settleEverything();
    release();

    expect(await write).toEqual({ ok: true });
    expect((await reopen).ok).toBe(true);
    expect(stored(store, notes)).toMatchObject({ revision: present ? 2 : 1, payload: { n: 2 } });
    expect(store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
  });
});
