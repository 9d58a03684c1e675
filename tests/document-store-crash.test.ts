// Crash sweep: each write path is cut off at every host call in turn (before the call runs, and
// after it ran but before its answer arrived); then a fresh page opens the same data.
import { describe, expect, it, vi } from "vitest";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { storeDependencies } from "./support/store-dependencies";
import { envelopeText, mkdir, PID, put } from "./support/store-files";
import { ftpRecordOf, profileOf } from "./support/rider-fixtures";
import type { LocalStoreDependencies } from "../domain/documents/dependencies";
import type { Partition } from "../domain/documents/partition";

type OpenModule = typeof import("../domain/documents/open-store");
type QuarantineModule = typeof import("../domain/documents/quarantine");

/** A freshly loaded page's rider store. */
async function freshPage() {
  vi.resetModules();
  return { rider: await import("../app/stores/rider-store") };
}

/** Module state (task chains) as a freshly loaded page has it. */
async function freshModules(): Promise<{ open: OpenModule; quarantine: QuarantineModule }> {
  vi.resetModules();
  return {
    open: await import("../domain/documents/open-store"),
    quarantine: await import("../domain/documents/quarantine"),
  };
}

async function openedPartition(deps: LocalStoreDependencies): Promise<Partition> {
  const { open } = await freshModules();
  const opened = await open.openLocalStore(deps);
  if (!opened.ok) throw new Error(`open failed: ${JSON.stringify(opened.failure)}`);
  return opened.partition;
}

function seededStore(): FakeLocalStore {
  const store = new FakeLocalStore();
  mkdir(store, `partitions/${PID}/recordings`);
  mkdir(store, `partitions/${PID}/rides`);
  put(
    store,
    `partitions/${PID}/partition.json`,
    envelopeText({
      document: "partition",
      payload: { partitionId: PID, createdAt: "2026-01-01T00:00:00.000Z" },
    }),
  );
  put(
    store,
    "local.json",
    envelopeText({ document: "root", partitionId: null, payload: { activePartitionId: PID } }),
  );
  return store;
}

async function withProfileAndFtp(): Promise<FakeLocalStore> {
  const store = seededStore();
  const partition = await openedPartition(storeDependencies(createFakeHost(store)));
  await partition.profile.write(profileOf(1));
  await partition.ftpRecords.append(ftpRecordOf(1, "2026-01-01T00:00:00.000Z"));
  return store;
}

interface WritePath {
  name: string;
  baseline: () => Promise<FakeLocalStore>;
  run: (deps: LocalStoreDependencies) => Promise<unknown>;
  /** What must hold once a fresh page has opened the store after the crash. */
  check: (partition: Partition, store: FakeLocalStore) => Promise<void>;
}

const PATHS: WritePath[] = [
  {
    name: "first open",
    baseline: async () => new FakeLocalStore(),
    run: async (deps) => (await freshModules()).open.openLocalStore(deps),
    check: async (partition, store) => {
      const dirs = store.paths().filter((p) => /^partitions\/[^/]+$/.test(p));
      // One partition, the active one. A cut between making its directory and writing its
      // "partition" document leaves an empty directory, which the next open adopts.
      expect(dirs).toEqual([`partitions/${partition.partitionId}`]);
      const root = JSON.parse(store.textAt("local.json") ?? "null");
      expect(root?.payload).toEqual({ activePartitionId: partition.partitionId });
    },
  },
  {
    name: "profile save",
    baseline: withProfileAndFtp,
    run: async (deps) => {
      const { rider } = await freshPage();
      const state = await rider.initRiderStore(deps);
      return state.kind === "ready" ? rider.saveProfile({ unitSystem: "imperial" }) : state;
    },
    check: async (partition) => {
      const read = await partition.profile.read();
      if (!read.ok || !read.value) throw new Error(`profile lost: ${JSON.stringify(read)}`);
      const { profileRevision, unitSystem } = read.value;
      expect([
        [1, "metric"],
        [2, "imperial"],
      ]).toContainEqual([profileRevision, unitSystem]);
    },
  },
  {
    name: "FTP append",
    baseline: withProfileAndFtp,
    run: async (deps) => {
      const { rider } = await freshPage();
      const state = await rider.initRiderStore(deps);
      return state.kind === "ready" ? rider.setManualFtp(260) : state;
    },
    check: async (partition) => {
      const listed = await partition.ftpRecords.list();
      const profile = await partition.profile.read();
      if (!listed.ok || !profile.ok || !profile.value) throw new Error("FTP list or profile lost");
      const ids = listed.value.map((r) => r.id);
      expect(ids[0]).toBe(ftpRecordOf(1, "").id);
      expect(ids.length).toBeLessThanOrEqual(2);
      // The profile never names a record that is not in the history.
      const current = profile.value.currentFtpRecordId;
      if (current !== null) expect(ids).toContain(current);
    },
  },
];

function temporaries(store: FakeLocalStore): string[] {
  return store.paths().filter((p) => p.includes(".tmp-"));
}

async function sweep(path: WritePath, check: (store: FakeLocalStore) => Promise<void>) {
  const baseline = await path.baseline();
  const probe = createFakeHost(baseline.clone());
  await path.run(storeDependencies(probe));
  const calls = probe.faults.calls.length;
  expect(calls).toBeGreaterThan(0);
  for (let at = 1; at <= calls; at++) {
    for (const afterRun of [false, true]) {
      const store = baseline.clone();
      const host = createFakeHost(store);
      host.faults.crashAt(at, { afterRun });
      // Nothing throws out of the store, even while every call fails.
      await expect(path.run(storeDependencies(host))).resolves.toBeDefined();
      try {
        await check(store);
      } catch (e) {
        throw new Error(
          `${path.name}, crash at call ${at} (${host.faults.calls[at - 1]?.op}, afterRun ${afterRun}): ${e}`,
        );
      }
    }
  }
}

describe("crash sweep", () => {
  it.each(PATHS)("$name: the store reopens with every committed document whole", async (path) => {
    await sweep(path, async (store) => {
      const partition = await openedPartition(storeDependencies(createFakeHost(store)));
      expect(temporaries(store)).toEqual([]);
      await path.check(partition, store);
    });
  });

  it("quarantine and reopen: the damaged copy is kept and the store opens without it", async () => {
    const damaged = "{torn profile";
    const path: WritePath = {
      name: "quarantine and reopen",
      baseline: async () => {
        const store = seededStore();
        put(store, `partitions/${PID}/profile.json`, damaged);
        return store;
      },
      run: async (deps) => {
        const { rider } = await freshPage();
        await rider.initRiderStore(deps);
        return rider.quarantineAndReopen("profile");
      },
      check: async () => {},
    };
    await sweep(path, async (store) => {
      const deps = storeDependencies(createFakeHost(store));
      const { open, quarantine } = await freshModules();
      let opened = await open.openLocalStore(deps);
      if (!opened.ok) {
        // Cut off before the move: the rider can still move it aside now.
        expect(opened.failure).toMatchObject({ kind: "corrupt", document: "profile" });
        expect((await quarantine.quarantineDocument(deps, PID, "profile")).ok).toBe(true);
        opened = await open.openLocalStore(deps);
      }
      expect(opened.ok && opened.partition.partitionId).toBe(PID);
      expect(temporaries(store)).toEqual([]);
      const kept = store.paths().filter((p) => p.includes("profile.corrupt-"));
      expect(kept.map((p) => store.textAt(p))).toEqual([damaged]);
    });
  });
});
