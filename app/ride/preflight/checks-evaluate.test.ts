import { describe, expect, it } from "vitest";
import {
  CHECK_IDS,
  initialChecks,
  preflightCheck,
  settingsSectionFor,
  type CheckId,
  type CheckStatus,
  type PreflightChecks,
} from "./checks";
import { evaluate } from "./evaluate";

function checksWith(statuses: Partial<Record<CheckId, CheckStatus>>): PreflightChecks {
  const checks = {} as Record<CheckId, ReturnType<typeof preflightCheck>>;
  for (const id of CHECK_IDS) checks[id] = preflightCheck(id, statuses[id] ?? "ok", "ready");
  return checks;
}

describe("initial checks", () => {
  it("are pending while checking, with the four exceptions", () => {
    const checks = initialChecks();
    expect(Object.keys(checks)).toEqual([...CHECK_IDS]);
    expect(checks.content).toEqual({ id: "content", status: "pending", reason: "checking" });
    expect(checks.control).toEqual({ id: "control", status: "pending", reason: "control-waiting" });
    expect(checks["heart-rate"]).toEqual({
      id: "heart-rate",
      status: "optional-skipped",
      reason: "hr-skipped",
      recovery: "scan-hr",
    });
    expect(checks.safety).toEqual({
      id: "safety",
      status: "info",
      reason: "safety",
      recovery: "open-settings",
    });
    const pending = CHECK_IDS.filter((id) => checks[id].reason === "checking");
    expect(pending).toEqual([
      "content",
      "ftp",
      "storage",
      "recording",
      "ble-permission",
      "adapter",
      "trainer",
      "notification",
    ]);
  });

  it.each<[CheckId, string]>([
    ["ftp", "ftp"],
    ["storage", "local-data"],
    ["recording", "local-data"],
    ["safety", "safety"],
    ["trainer", "local-data"],
    ["content", "local-data"],
  ])("settings for %s open %s", (id, section) => {
    expect(settingsSectionFor(id)).toBe(section);
  });
});

describe("evaluate", () => {
  it.each<[string, Partial<Record<CheckId, CheckStatus>>, boolean, CheckId[], CheckId[], boolean]>([
    ["everything passed", {}, true, [], [], false],
    [
      "only the heart-rate strap missing",
      { "heart-rate": "optional-skipped" },
      true,
      [],
      [],
      false,
    ],
    ["notification still pending", { notification: "pending" }, false, [], [], false],
    ["notifications denied", { notification: "warning" }, true, [], ["notification"], false],
    ["strap lost", { "heart-rate": "optional-lost" }, true, [], ["heart-rate"], false],
    ["safety note shown", { safety: "info" }, true, [], [], false],
    [
      "storage and trainer blocked",
      { storage: "blocked", trainer: "blocked", control: "pending" },
      false,
      ["storage", "trainer", "control"],
      [],
      false,
    ],
    [
      "trainerless with a blocked adapter",
      { trainer: "optional-skipped", adapter: "blocked", control: "pending" },
      true,
      [],
      [],
      true,
    ],
    [
      "trainerless with the FTP missing",
      { trainer: "optional-skipped", ftp: "blocked", "ble-permission": "warning" },
      false,
      ["ftp", "ble-permission"],
      ["ble-permission"],
      true,
    ],
  ])("%s", (_, statuses, canConfirm, blockers, warnings, trainerless) => {
    expect(evaluate(checksWith(statuses))).toEqual({
      canConfirmTarget: canConfirm,
      blockers,
      warnings,
      trainerless,
    });
  });
});
