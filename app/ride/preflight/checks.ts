// The pre-ride checks: their ids in display order, statuses, reasons and recoveries, the settings
// section each opens, and the checks as they stand before anything was probed.
import type { Dictionary } from "../../strings";

export const CHECK_IDS = [
  "content",
  "ftp",
  "storage",
  "recording",
  "ble-permission",
  "adapter",
  "trainer",
  "control",
  "heart-rate",
  "notification",
  "safety",
] as const;
export type CheckId = (typeof CHECK_IDS)[number];

export type SettingsSection = "ftp" | "local-data" | "safety";

/** Checks not named here open "local-data". */
export const SETTINGS_SECTION_BY_CHECK: Readonly<Partial<Record<CheckId, SettingsSection>>> =
  Object.freeze({
    ftp: "ftp",
    storage: "local-data",
    recording: "local-data",
    safety: "safety",
  });

export function settingsSectionFor(id: CheckId): SettingsSection {
  return SETTINGS_SECTION_BY_CHECK[id] ?? "local-data";
}

export type CheckStatus =
  | "pending"
  | "ok"
  | "blocked"
  | "warning"
  | "info"
  | "optional-skipped"
  | "optional-ok"
  | "optional-lost";

/** Every reason has its text under `preflight.reasons`. */
export type CheckReason = keyof Dictionary["preflight"]["reasons"];
/** Every recovery has its label under `preflight.actions`. */
export type CheckRecovery = keyof Dictionary["preflight"]["actions"];

export interface PreflightCheck {
  readonly id: CheckId;
  readonly status: CheckStatus;
  readonly reason: CheckReason;
  readonly recovery?: CheckRecovery;
}

export type PreflightChecks = Readonly<Record<CheckId, PreflightCheck>>;

export function preflightCheck(
  id: CheckId,
  status: CheckStatus,
  reason: CheckReason,
  recovery?: CheckRecovery,
): PreflightCheck {
  return Object.freeze({ id, status, reason, ...(recovery !== undefined && { recovery }) });
}

export function initialChecks(): PreflightChecks {
  const checks = {} as Record<CheckId, PreflightCheck>;
  for (const id of CHECK_IDS) checks[id] = preflightCheck(id, "pending", "checking");
  checks.control = preflightCheck("control", "pending", "control-waiting");
  checks["heart-rate"] = preflightCheck("heart-rate", "optional-skipped", "hr-skipped", "scan-hr");
  checks.safety = preflightCheck("safety", "info", "safety", "open-settings");
  return Object.freeze(checks);
}
