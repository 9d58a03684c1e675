import { afterEach, describe, expect, it } from "vitest";
import { createLocalFileSystem } from "../../apps/desktop/web/host/local-file-system";
import type { Partition } from "../../domain/documents/partition";
import { createFakeHost } from "../../tests/support/fake-local-store";
import type { RiderStoreState } from "../stores/rider-store";
import { PARTIAL_FILE_SUFFIX, sessionCacheFolder } from "./cache-files";
import {
  currentSessionCache,
  setSessionCacheEnvironment,
  type BoundAccountSession,
} from "./current-session-cache";
import { smallCatalog } from "./test-fixtures";

const PARTITION_ID = "01970000-0000-7000-8000-000000000001";
const ACCOUNT_ID = "5b1f4e2a-3c4d-4e5f-8a6b-7c8d9e0f1a2b";
const catalog = smallCatalog();
const preview = catalog.others[0]!;

function readyStore(partitionId = PARTITION_ID): RiderStoreState {
  return {
    kind: "ready",
    partition: { partitionId } as Partition,
    profile: null,
    ftpRecords: [],
    currentFtp: null,
    recordingPending: false,
  };
}

function world() {
  const host = createFakeHost();
  const fileSystem = createLocalFileSystem(host);
  let store: RiderStoreState = readyStore();
  let current = true;
  const downloads: string[] = [];
  let session: BoundAccountSession | null = {
    accountId: ACCOUNT_ID,
    isCurrent: () => current,
    client: {
      readRows: async ({ workoutVersionId }) => {
        downloads.push(workoutVersionId);
        const s = catalog.sessions.get(workoutVersionId)!;
        return [
          {
            workout_version_id: workoutVersionId,
            content_schema_version: 1,
            segments: s.content.segments,
            timed_instructions: null,
            ftp_assessment_protocol: null,
            content_hash: s.content.contentHash,
            interval_data: s.intervals,
          },
        ];
      },
    },
  };
  setSessionCacheEnvironment({
    riderStore: () => store,
    accountSession: () => session,
    fileSystem,
  });
  return {
    host,
    fileSystem,
    downloads,
    setStore: (next: RiderStoreState) => void (store = next),
    signOut: () => {
      current = false;
      session = null;
    },
  };
}

afterEach(() => setSessionCacheEnvironment(null));

describe("currentSessionCache", () => {
  it("is null without an environment, a ready rider store or a bound account", () => {
    expect(currentSessionCache()).toBeNull();
    const w = world();
    w.setStore({ kind: "loading" });
    expect(currentSessionCache()).toBeNull();
    w.setStore(readyStore());
    w.signOut();
    expect(currentSessionCache()).toBeNull();
  });

  it("is reused while current and writes through a .part companion into the account's folder", async () => {
    const w = world();
    const cache = currentSessionCache()!;
    expect(currentSessionCache()).toBe(cache);
    expect(await cache.localIds()).toEqual(new Set());
    await cache.load(preview);
    const folder = sessionCacheFolder(PARTITION_ID, ACCOUNT_ID);
    expect(folder).toBe(`partitions/${PARTITION_ID}/catalog/${ACCOUNT_ID}`);
    expect(await w.fileSystem.list(folder)).toEqual([`${preview.versionId}.json`]);
    expect(JSON.parse(await w.fileSystem.readText(`${folder}/${preview.versionId}.json`))).toEqual(
      catalog.sessions.get(preview.versionId),
    );
    expect(
      w.host.faults.calls.filter((c) => c.path.endsWith(PARTIAL_FILE_SUFFIX)).map((c) => c.op),
    ).toEqual(["writeText", "move"]);
    expect(w.downloads).toEqual([preview.versionId]);
  });

  it("makes a new cache after the partition object changes; the old one refuses", async () => {
    const w = world();
    const first = currentSessionCache()!;
    await first.load(preview);
    w.setStore(readyStore());
    const second = currentSessionCache()!;
    expect(second).not.toBe(first);
    await expect(first.load(catalog.others[1]!)).rejects.toThrow("Rider changed");
    // The file written for the same partition id is read back instead of downloaded.
    await second.load(preview);
    expect(w.downloads).toEqual([preview.versionId]);
  });

  it("refuses further steps after the account session ends", async () => {
    const w = world();
    const cache = currentSessionCache()!;
    w.signOut();
    await expect(cache.load(preview)).rejects.toThrow("Rider changed");
    expect(currentSessionCache()).toBeNull();
  });
});
