import { describe, expect, it, vi } from "vitest";
import type { PreflightCheck } from "./checks";
import type { FinalizeFailure } from "./preflight-snapshot";
import { createPreflightStore } from "./preflight-store";
import {
  recordingCheck,
  refreshStaticChecks,
  type RecordingInspection,
  type StaticCheckPorts,
} from "./static-checks";
import { staticPorts, VERSION_ID, WORKOUT } from "./testing.fixture";

async function refreshed(overrides: Partial<StaticCheckPorts> = {}, guard = () => true) {
  const store = createPreflightStore();
  await refreshStaticChecks(VERSION_ID, staticPorts(overrides), store, guard);
  return store;
}

const summary = (check: PreflightCheck) =>
  [check.status, check.reason, check.recovery ?? "-"].join(" ");

describe("content", () => {
  const corrupt = { ...WORKOUT, contentHash: "0".repeat(64) };
  it.each<[string, Partial<StaticCheckPorts>, string, string | null]>([
    ["found and verified", {}, "ok ready -", "Tempo"],
    ["no catalog", { catalog: () => null }, "blocked content-unavailable back-to-library", null],
    [
      "unknown to the catalog",
      { catalog: () => ({ getVersion: () => null }) },
      "blocked content-unavailable back-to-library",
      null,
    ],
    [
      "loaded when not held",
      {
        catalog: () => ({
          getVersion: () => null,
          loadVersion: async () => ({ preview: { name: "Loaded" }, content: WORKOUT }),
        }),
      },
      "ok ready -",
      "Loaded",
    ],
    [
      "a failing load",
      {
        catalog: () => ({
          getVersion: () => null,
          loadVersion: () => Promise.reject(new Error("Signed-in rider required")),
        }),
      },
      "blocked content-unavailable back-to-library",
      null,
    ],
    [
      "a throwing catalog",
      {
        catalog: () => {
          throw new Error("not ready");
        },
      },
      "blocked content-unavailable back-to-library",
      null,
    ],
    [
      "content whose hash does not verify",
      { catalog: () => ({ getVersion: () => ({ preview: { name: "Bad" }, content: corrupt }) }) },
      "blocked content-corrupt back-to-library",
      "Bad",
    ],
  ])("%s", async (_, ports, check, name) => {
    const store = await refreshed(ports);
    expect(summary(store.getCheck("content"))).toBe(check);
    expect(store.getSnapshot().workoutName).toBe(name);
    const verified = check.startsWith("ok");
    expect(store.getSnapshot().content).toBe(verified ? WORKOUT : null);
  });
});

describe("FTP and first target", () => {
  it.each<[string, StaticCheckPorts["currentFtp"], string, number | null]>([
    ["a whole-watt FTP", () => ({ recordId: "f", ftpWatts: 250 }), "ok ready -", 125],
    [
      "an FTP read asynchronously",
      async () => ({ recordId: "f", ftpWatts: 200 }),
      "ok ready -",
      100,
    ],
    ["no FTP", () => null, "blocked no-ftp open-settings", null],
    ["a failing read", () => Promise.reject(new Error("x")), "blocked no-ftp open-settings", null],
    [
      "a fractional FTP",
      () => ({ recordId: "f", ftpWatts: 250.25 }),
      "blocked no-ftp open-settings",
      null,
    ],
    ["a zero FTP", () => ({ recordId: "f", ftpWatts: 0 }), "blocked no-ftp open-settings", null],
  ])("%s", async (_, currentFtp, check, firstTarget) => {
    const store = await refreshed({ currentFtp });
    expect(summary(store.getCheck("ftp"))).toBe(check);
    expect(store.getSnapshot().firstTargetWatts).toBe(firstTarget);
    expect(store.getSnapshot().ftp === null).toBe(firstTarget === null);
  });

  it("no first target without verified content", async () => {
    const store = await refreshed({ catalog: () => null });
    expect(store.getSnapshot().ftp).toEqual({ recordId: "ftp-1", ftpWatts: 250, source: "manual" });
    expect(store.getSnapshot().firstTargetWatts).toBeNull();
  });
});

describe("storage against the journal's 32 MiB reserve", () => {
  it.each<[string, StaticCheckPorts["availableBytes"], string, number | null]>([
    ["one byte short", () => 33_554_431, "blocked low-storage open-settings", 33_554_431],
    ["exactly the reserve", () => 33_554_432, "ok ready -", 33_554_432],
    ["plenty", async () => 1_610_612_736, "ok ready -", 1_610_612_736],
    ["not a number", () => Number.NaN, "blocked probe-failed open-settings", null],
    ["infinite", () => Number.POSITIVE_INFINITY, "blocked probe-failed open-settings", null],
    ["negative", () => -1, "blocked probe-failed open-settings", null],
    [
      "a failing probe",
      () => Promise.reject(new Error("io")),
      "blocked probe-failed open-settings",
      null,
    ],
  ])("%s", async (_, availableBytes, check, stored) => {
    const store = await refreshed({ availableBytes });
    expect(summary(store.getCheck("storage"))).toBe(check);
    expect(store.getSnapshot().availableBytes).toBe(stored);
  });
});

describe("pending recording", () => {
  it.each<[string, RecordingInspection, boolean, FinalizeFailure | null, string]>([
    [
      "finalizing",
      { kind: "sealed", recordingId: "r" },
      true,
      null,
      "pending recording-finalizing -",
    ],
    ["active", { kind: "active" }, false, null, "blocked recording-in-progress -"],
    [
      "sealed",
      { kind: "sealed", recordingId: "r" },
      false,
      null,
      "blocked recording-sealed finalize-recording",
    ],
    [
      "sealed, io failure",
      { kind: "sealed", recordingId: "r" },
      false,
      "io",
      "blocked recording-finalize-failed finalize-recording",
    ],
    [
      "sealed, store failure",
      { kind: "sealed", recordingId: "r" },
      false,
      "store",
      "blocked recording-finalize-failed finalize-recording",
    ],
    [
      "sealed, invalid recording",
      { kind: "sealed", recordingId: "r" },
      false,
      "invalid-recording",
      "blocked recording-unprocessable discard-recording",
    ],
    [
      "interrupted",
      { kind: "interrupted", recordingId: "r" },
      false,
      null,
      "blocked recording-present discard-recording",
    ],
    [
      "unreadable, transient, no id",
      { kind: "unreadable", recordingId: null, transient: true },
      false,
      null,
      "blocked recording-unreadable recheck-recording",
    ],
    [
      "unreadable, transient, an id",
      { kind: "unreadable", recordingId: "r", transient: true },
      false,
      null,
      "blocked recording-unreadable finalize-recording",
    ],
    [
      "unreadable, not transient",
      { kind: "unreadable", recordingId: "r", transient: false },
      false,
      null,
      "blocked recording-unreadable discard-recording",
    ],
    ["none while finalizing", { kind: "none" }, true, "io", "ok ready -"],
  ])("%s", (_, inspection, finalizing, finalizeFailure, expected) => {
    expect(summary(recordingCheck(inspection, { finalizing, finalizeFailure }))).toBe(expected);
  });

  it("a failed inspection counts as unreadable, not transient, without an id", async () => {
    const store = await refreshed({ inspectRecording: () => Promise.reject(new Error("x")) });
    expect(summary(store.getCheck("recording"))).toBe(
      "blocked recording-unreadable discard-recording",
    );
    expect(store.getSnapshot().pendingRecordingId).toBeNull();
  });

  it.each<[RecordingInspection, string | null]>([
    [{ kind: "sealed", recordingId: "r1" }, "r1"],
    [{ kind: "interrupted", recordingId: "r2" }, "r2"],
    [{ kind: "active" }, null],
  ])("remembers the pending recording of %j", async (inspection, id) => {
    const store = await refreshed({ inspectRecording: async () => inspection });
    expect(store.getSnapshot().pendingRecordingId).toBe(id);
  });

  it("no recording clears the pending id and the last finalize failure", async () => {
    const store = createPreflightStore();
    store.update({ pendingRecordingId: "r", finalizeFailure: "io" });
    await refreshStaticChecks(VERSION_ID, staticPorts(), store, () => true);
    expect(store.getSnapshot()).toMatchObject({ pendingRecordingId: null, finalizeFailure: null });
    expect(summary(store.getCheck("recording"))).toBe("ok ready -");
  });

  it("a finalize failure stays for a recording still sealed", async () => {
    const store = createPreflightStore();
    store.update({ finalizeFailure: "invalid-recording" });
    await refreshStaticChecks(
      VERSION_ID,
      staticPorts({ inspectRecording: async () => ({ kind: "sealed", recordingId: "r" }) }),
      store,
      () => true,
    );
    expect(store.getSnapshot().finalizeFailure).toBe("invalid-recording");
    expect(store.getCheck("recording").recovery).toBe("discard-recording");
  });
});

describe("the guard", () => {
  it("is asked once, after every probe, and a false answer writes nothing", async () => {
    const order: string[] = [];
    const guard = vi.fn(() => {
      order.push("guard");
      return false;
    });
    const store = createPreflightStore();
    const heard = vi.fn();
    store.subscribe(heard);
    const before = store.getSnapshot();
    await refreshStaticChecks(
      VERSION_ID,
      staticPorts({
        currentFtp: async () => {
          order.push("ftp");
          return null;
        },
        availableBytes: async () => {
          order.push("bytes");
          return 1;
        },
        inspectRecording: async () => {
          order.push("recording");
          return { kind: "none" };
        },
      }),
      store,
      guard,
    );
    expect(guard).toHaveBeenCalledTimes(1);
    expect(order.at(-1)).toBe("guard");
    expect(order.slice(0, 3).sort()).toEqual(["bytes", "ftp", "recording"]);
    expect(store.getSnapshot()).toBe(before);
    expect(heard).not.toHaveBeenCalled();
  });
});
