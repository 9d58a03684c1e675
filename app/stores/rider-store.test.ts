import { describe, expect, it, vi } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { envelopeText, mkdir, PID, put } from "../../tests/support/store-files";
import { ftpRecordOf, profileOf, recordingOf, uuid7 } from "../../tests/support/rider-fixtures";
import { createPartition } from "../../domain/documents/partition";
import { documentPath } from "../../domain/documents/names";

/** The rider store and the services it feeds, as a freshly loaded page has them. */
async function freshPage() {
  vi.resetModules();
  return {
    rider: await import("./rider-store"),
    locale: await import("../strings/locale"),
    ftp: await import("../../domain/ftp/current-ftp"),
  };
}

function seeded(extra: (store: FakeLocalStore) => void = () => {}) {
  const store = new FakeLocalStore();
  mkdir(store, `partitions/${PID}/recordings`);
  mkdir(store, `partitions/${PID}/rides`);
  put(
    store,
    "local.json",
    envelopeText({ document: "root", partitionId: null, payload: { activePartitionId: PID } }),
  );
  extra(store);
  const host = createFakeHost(store);
  return { store, host, deps: storeDependencies(host) };
}

const putProfile = (store: FakeLocalStore, revision: number, extra: object = {}) =>
  put(
    store,
    documentPath(PID, "profile"),
    envelopeText({ document: "profile", revision, payload: profileOf(revision, extra) }),
  );

async function ready(prepare?: (store: FakeLocalStore) => void) {
  const page = await freshPage();
  const env = seeded(prepare);
  const state = await page.rider.initRiderStore(env.deps);
  if (state.kind !== "ready") throw new Error(`not ready: ${JSON.stringify(state)}`);
  return { ...page, ...env };
}

describe("rider store load", () => {
  it("starts loading, loads once, and is ready with an empty partition", async () => {
    const { rider } = await freshPage();
    const { host, deps } = seeded();
    expect(rider.getRiderStoreState()).toEqual({ kind: "loading" });
    const first = rider.initRiderStore(deps);
    expect(rider.initRiderStore(storeDependencies(createFakeHost()))).toBe(first);
    const state = await first;
    expect(state).toMatchObject({
      kind: "ready",
      profile: null,
      ftpRecords: [],
      currentFtp: null,
      recordingPending: false,
    });
    expect(state.kind === "ready" && state.partition.partitionId).toBe(PID);
    expect(
      host.faults.calls.filter((c) => c.op === "readText" && c.path === "local.json"),
    ).toHaveLength(1);
  });

  it("holds the current FTP named by the profile and whether a recording is pending", async () => {
    const record = ftpRecordOf(1, "2026-01-01T00:00:00.000Z");
    const { rider } = await ready((s) => {
      putProfile(s, 1, { currentFtpRecordId: record.id });
      put(
        s,
        documentPath(PID, "ftp-records"),
        envelopeText({ document: "ftp-records", payload: [record] }),
      );
      put(
        s,
        documentPath(PID, "recording"),
        envelopeText({ document: "recording", payload: recordingOf(3) }),
      );
    });
    expect(rider.getRiderStoreState()).toMatchObject({
      kind: "ready",
      currentFtp: record,
      recordingPending: true,
    });
  });

  it.each([
    [
      "a corrupt start-up document names its partition",
      (s: FakeLocalStore) => put(s, documentPath(PID, "profile"), "{torn"),
      PID,
    ],
    ["a corrupt root names none", (s: FakeLocalStore) => put(s, "local.json", "{torn"), null],
  ])("%s", async (_n, damage, partitionId) => {
    const { rider } = await freshPage();
    const { deps } = seeded(damage);
    expect(await rider.initRiderStore(deps)).toMatchObject({
      kind: "failed",
      failure: { kind: "corrupt" },
      partitionId,
    });
  });

  it("reopen without dependencies answers the state; a running load is shared", async () => {
    const { rider } = await freshPage();
    await expect(rider.reopenRiderStore()).resolves.toEqual({ kind: "loading" });
    const { deps } = seeded();
    await rider.initRiderStore(deps);
    const a = rider.reopenRiderStore();
    expect(rider.getRiderStoreState()).toEqual({ kind: "loading" });
    expect(rider.reopenRiderStore()).toBe(a);
    expect((await a).kind).toBe("ready");
  });

  it("turns failed when its load throws, and a reopen then loads afresh", async () => {
    const { rider } = await freshPage();
    const { deps } = seeded();
    let throwOnce = true;
    const flaky = {
      ...deps,
      get fileSystem() {
        if (throwOnce) {
          throwOnce = false;
          throw new Error("port gone");
        }
        return deps.fileSystem;
      },
    };
    expect(await rider.initRiderStore(flaky)).toEqual({
      kind: "failed",
      failure: { kind: "io", operation: "readText", path: "" },
      partitionId: null,
    });
    expect(rider.getRiderStoreState().kind).toBe("failed");
    expect((await rider.reopenRiderStore()).kind).toBe("ready");
  });
});

describe("saveProfile", () => {
  it("writes the defaults on a new partition, then patches field by field", async () => {
    const { rider } = await ready();
    expect(await rider.saveProfile({})).toEqual({ ok: true, value: profileOf(1) });
    const named = await rider.saveProfile({ displayName: "Ana", unitSystem: "imperial" });
    expect(named).toEqual({
      ok: true,
      value: profileOf(2, { displayName: "Ana", unitSystem: "imperial" }),
    });
    const kept = await rider.saveProfile({ interfaceLocale: "en" });
    expect(kept.ok && kept.value).toEqual(
      profileOf(3, { displayName: "Ana", unitSystem: "imperial", interfaceLocale: "en" }),
    );
    for (const cleared of ["", null]) {
      const removed = await rider.saveProfile({ displayName: cleared });
      expect(removed.ok && "displayName" in removed.value).toBe(false);
    }
    expect(rider.getRiderStoreState()).toMatchObject({
      profile: { profileRevision: 5, unitSystem: "imperial" },
    });
  });

  it("retries once from the stored profile when another writer got there first", async () => {
    const { rider, deps } = await ready();
    const other = createPartition(deps, PID, 1);
    expect(await other.profile.write(profileOf(1, { displayName: "Elsewhere" }))).toEqual({
      ok: true,
    });
    const saved = await rider.saveProfile({ unitSystem: "imperial" });
    expect(saved).toEqual({
      ok: true,
      value: profileOf(2, { displayName: "Elsewhere", unitSystem: "imperial" }),
    });
  });

  it("answers a second conflict, and refuses outside the ready state", async () => {
    const { rider, deps } = await ready();
    const other = createPartition(deps, PID, 1);
    const partition = rider.getRiderStoreState();
    if (partition.kind !== "ready") throw new Error("ready");
    // Each read of the profile is followed by a foreign write, so both attempts are stale.
    const read = partition.partition.profile.read;
    let revision = 0;
    partition.partition.profile.read = async () => {
      const r = await read();
      await other.profile.write(profileOf(++revision + 1));
      return r;
    };
    await other.profile.write(profileOf(1));
    revision = 0;
    expect(await rider.saveProfile({})).toEqual({
      ok: false,
      failure: { kind: "conflict", document: "profile" },
    });
    const page = await freshPage();
    expect(await page.rider.saveProfile({})).toEqual({
      ok: false,
      failure: { kind: "invalid-payload", document: "profile" },
    });
  });
});

describe("setManualFtp", () => {
  it.each([
    [49, false],
    [601, false],
    [250.5, false],
    [99, true],
    [250, true],
  ])("%d watts is taken: %s", async (watts, taken) => {
    const { rider } = await ready();
    const result = await rider.setManualFtp(watts);
    if (!taken) {
      expect(result).toEqual({
        ok: false,
        failure: { kind: "invalid-payload", document: "ftp-records" },
      });
      return;
    }
    if (!result.ok) throw new Error(JSON.stringify(result.failure));
    expect(result.value).toMatchObject({ riderId: PID, watts, source: "manual" });
    expect(rider.getRiderStoreState()).toMatchObject({
      kind: "ready",
      ftpRecords: [result.value],
      currentFtp: result.value,
      profile: { currentFtpRecordId: result.value.id },
    });
  });

  it("refuses an overlapping call", async () => {
    const { rider } = await ready();
    const first = rider.setManualFtp(200);
    expect(await rider.setManualFtp(210)).toEqual({
      ok: false,
      failure: { kind: "conflict", document: "ftp-records" },
    });
    expect((await first).ok).toBe(true);
    expect((await rider.setManualFtp(220)).ok).toBe(true);
  });

  it("turns the store failed when the FTP list cannot be read back", async () => {
    const { rider, host } = await ready();
    // The append finds no list to read; the first text read after it is the reload.
    const reads = host.faults.calls.filter((c) => c.op === "readText").length;
    host.faults.failNth("readText", reads + 1);
    expect((await rider.setManualFtp(200)).ok).toBe(false);
    expect(rider.getRiderStoreState()).toMatchObject({
      kind: "failed",
      partitionId: PID,
      failure: { kind: "io", operation: "readText" },
    });
  });
});

describe("erase and quarantine", () => {
  it("erasing discards a pending recording and reopens on a fresh partition", async () => {
    const { rider } = await ready((s) => {
      putProfile(s, 1);
      put(
        s,
        documentPath(PID, "recording"),
        envelopeText({ document: "recording", payload: recordingOf(3) }),
      );
    });
    expect(await rider.eraseRiderData()).toBe(true);
    const state = rider.getRiderStoreState();
    expect(state).toMatchObject({
      kind: "ready",
      profile: null,
      ftpRecords: [],
      recordingPending: false,
    });
    expect(state.kind === "ready" && state.partition.partitionId).not.toBe(PID);
  });

  it("moves a corrupt profile aside only when asked for that document", async () => {
    const { rider } = await freshPage();
    const { store, deps } = seeded((s) => put(s, documentPath(PID, "profile"), "{torn"));
    const failed = await rider.initRiderStore(deps);
    expect(await rider.quarantineAndReopen("rides")).toBe(failed);
    expect(store.textAt(documentPath(PID, "profile"))).toBe("{torn");
    const state = await rider.quarantineAndReopen("profile");
    expect(state).toMatchObject({ kind: "ready", profile: null });
    expect(state.kind === "ready" && state.partition.partitionId).toBe(PID);
    expect(await rider.quarantineAndReopen("profile")).toBe(state);
  });

  it("takes a profile nested 5,000 levels deep as corrupt, so it can be moved aside", async () => {
    const { rider } = await freshPage();
    const deep = "[".repeat(5000) + "]".repeat(5000);
    const text = envelopeText({ document: "profile", payload: 0 }).replace(
      '"payload":0',
      `"payload":${deep}`,
    );
    const { deps } = seeded((s) => put(s, documentPath(PID, "profile"), text));
    expect(await rider.initRiderStore(deps)).toMatchObject({
      kind: "failed",
      failure: { kind: "corrupt", document: "profile", reason: "format" },
      partitionId: PID,
    });
    expect(await rider.quarantineAndReopen("profile")).toMatchObject({
      kind: "ready",
      profile: null,
    });
  });

  it("moves a corrupt root aside and adopts the partition left on disk", async () => {
    const { rider } = await freshPage();
    const { deps } = seeded((s) => put(s, "local.json", "{torn"));
    await rider.initRiderStore(deps);
    const state = await rider.quarantineAndReopen("root");
    expect(state.kind === "ready" && state.partition.partitionId).toBe(PID);
  });
});

describe("notifications", () => {
  it("installs the providers before anyone hears of a change, rider store listeners first", async () => {
    const { rider, locale, ftp } = await ready();
    const heard: string[] = [];
    rider.subscribeRiderStore(() => heard.push(`store:${locale.getInterfaceLocale()}`));
    locale.subscribeInterfaceLocale(() => heard.push(`locale:${locale.getInterfaceLocale()}`));
    ftp.subscribeCurrentFtp(() => heard.push(`ftp:${ftp.getCurrentFtp()?.ftpWatts ?? "none"}`));
    await rider.saveProfile({ interfaceLocale: "en" });
    expect(heard).toEqual(["store:en", "locale:en", "ftp:none"]);
  });

  it("keeps the current-FTP object across changes that do not touch it", async () => {
    const { rider, ftp } = await ready();
    await rider.setManualFtp(250);
    const current = ftp.getCurrentFtp();
    expect(current).toEqual({ ftpWatts: 250, recordId: expect.any(String) });
    await rider.saveProfile({ displayName: "Ana" });
    expect(ftp.getCurrentFtp()).toBe(current);
    await rider.setManualFtp(260);
    expect(ftp.getCurrentFtp()).not.toBe(current);
    expect(ftp.getCurrentFtp()?.ftpWatts).toBe(260);
  });
});

describe("sortFtpRecordsNewestFirst", () => {
  it("orders by instant text descending, then id descending, without touching its input", async () => {
    const { rider } = await freshPage();
    const input = [
      ftpRecordOf(1, "2026-01-01T00:00:00.000Z"),
      ftpRecordOf(3, "2026-01-02T00:00:00.000Z"),
      ftpRecordOf(2, "2026-01-02T00:00:00.000Z"),
    ];
    const sorted = rider.sortFtpRecordsNewestFirst(input);
    expect(sorted.map((r) => r.id)).toEqual([uuid7(3), uuid7(2), uuid7(1)]);
    expect(input.map((r) => r.id)).toEqual([uuid7(1), uuid7(3), uuid7(2)]);
  });
});
