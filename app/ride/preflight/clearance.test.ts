import { describe, expect, it } from "vitest";
import { preflightCheck } from "./checks";
import { makeClearance } from "./clearance";
import type { PreflightSnapshot } from "./preflight-snapshot";
import {
  ASSESSMENT_WORKOUT,
  CAPABILITIES,
  clearedStore,
  VERSION_ID,
  WORKOUT,
} from "./testing.fixture";

const WALL = 1_767_225_600_000;

describe("clearance", () => {
  it("carries the ride's facts and a deep copy of the trainer's capabilities", () => {
    const snapshot = clearedStore({
      "heart-rate": preflightCheck("heart-rate", "optional-ok", "hr-connected", "skip-hr"),
    }).getSnapshot();
    const clearance = makeClearance(VERSION_ID, snapshot, WALL)!;
    expect(clearance).toEqual({
      workoutVersionId: VERSION_ID,
      contentHash: WORKOUT.contentHash,
      ftpRecordId: "ftp-1",
      ftpWatts: 250,
      assessment: false,
      firstTargetWatts: 125,
      trainer: { label: "KICKR", capabilities: CAPABILITIES, connectionGeneration: 3 },
      heartRateConnected: true,
      notification: "active",
      availableBytes: 1_000_000_000,
      clearedAtWallMs: WALL,
    });
    const copied = clearance.trainer!.capabilities;
    expect(copied).not.toBe(CAPABILITIES);
    expect(copied.powerRange).not.toBe(CAPABILITIES.powerRange);
    expect(copied.feature).not.toBe(CAPABILITIES.feature);
    expect(copied.feature!.targetSettingFeatures).not.toBe(
      CAPABILITIES.feature!.targetSettingFeatures,
    );
  });

  it("notes denied notifications", () => {
    const snapshot = clearedStore({
      notification: preflightCheck("notification", "warning", "notification-denied"),
    }).getSnapshot();
    expect(makeClearance(VERSION_ID, snapshot, WALL)!.notification).toBe("notification-denied");
  });

  it("a ride without a trainer has no trainer, even with the adapter blocked", () => {
    const store = clearedStore({
      trainer: preflightCheck("trainer", "optional-skipped", "trainer-skipped", "scan"),
      adapter: preflightCheck("adapter", "blocked", "powered-off", "open-os-settings"),
      control: preflightCheck("control", "pending", "control-waiting"),
    });
    store.update({ trainerless: true, capabilities: null, trainerLabel: null });
    expect(makeClearance(VERSION_ID, store.getSnapshot(), WALL)!.trainer).toBeNull();
  });

  const trainerless = (patch: Partial<PreflightSnapshot>) => {
    const store = clearedStore({
      trainer: preflightCheck("trainer", "optional-skipped", "trainer-skipped", "scan"),
    });
    store.update({ trainerless: true, ...patch });
    return store.getSnapshot();
  };
  const changed = (patch: Partial<PreflightSnapshot>) => {
    const store = clearedStore();
    store.update(patch);
    return store.getSnapshot();
  };

  it.each<[string, PreflightSnapshot]>([
    [
      "a blocker",
      clearedStore({ storage: preflightCheck("storage", "blocked", "low-storage") }).getSnapshot(),
    ],
    [
      "notification pending",
      clearedStore({
        notification: preflightCheck("notification", "pending", "checking"),
      }).getSnapshot(),
    ],
    ["not confirmed", changed({ confirmed: false })],
    [
      "countdown running",
      changed({ countdown: { phase: "running", remainingMs: 100, endsAtMs: 5000 } }),
    ],
    [
      "countdown cancelled",
      changed({ countdown: { phase: "cancelled", remainingMs: 0, endsAtMs: 5000 } }),
    ],
    ["no content", changed({ content: null })],
    ["no FTP", changed({ ftp: null })],
    ["a fractional FTP", changed({ ftp: { recordId: "f", ftpWatts: 250.5 } })],
    ["no first target", changed({ firstTargetWatts: null })],
    ["free bytes unknown", changed({ availableBytes: null })],
    ["no capabilities", changed({ capabilities: null })],
    ["no generation", changed({ connectionGeneration: null })],
    ["no trainer label", changed({ trainerLabel: null })],
    ["trainer skipped without the rider's choice", trainerless({ trainerless: false })],
    ["an FTP assessment without a trainer", trainerless({ content: ASSESSMENT_WORKOUT })],
  ])("none with %s", (_, snapshot) => {
    expect(makeClearance(VERSION_ID, snapshot, WALL)).toBeNull();
  });

  it("an FTP assessment with a trainer is cleared as one", () => {
    expect(
      makeClearance(VERSION_ID, changed({ content: ASSESSMENT_WORKOUT }), WALL)!.assessment,
    ).toBe(true);
  });
});
