// What the pre-ride screen shows, decided from the controller's snapshot and view model: the
// route's state, the hint line, which row is primary, when Bluetooth buttons are off, the
// status looks and the group start banner.
import type { AppIconName } from "../../components";
import type { ThemeColorName } from "../../theme/colors";
import type { Dictionary } from "../../strings";
import type {
  CheckStatus,
  PreflightRow,
  PreflightSnapshot,
  PreflightViewModel,
} from "../../ride/preflight";

export type PreflightRouteState = "invalid" | "waiting" | "unavailable" | "ready";

export interface RouteInputs {
  readonly versionId: string | null;
  readonly loading: boolean;
  /** The controller for the current version and rider-store phase: absent, failed or mounted. */
  readonly controller: "none" | "failed" | "mounted";
}

export function preflightRouteState({
  versionId,
  loading,
  controller,
}: RouteInputs): PreflightRouteState {
  if (versionId === null) return "invalid";
  if (loading || controller === "none") return "waiting";
  return controller === "failed" ? "unavailable" : "ready";
}

export interface StatusLook {
  readonly icon: AppIconName;
  readonly color: ThemeColorName;
}

export const STATUS_LOOKS: Readonly<Record<CheckStatus, StatusLook>> = Object.freeze({
  pending: { icon: "pending", color: "textSecondary" },
  ok: { icon: "check", color: "success" },
  blocked: { icon: "blocked", color: "danger" },
  warning: { icon: "warning", color: "warning" },
  "optional-ok": { icon: "check", color: "success" },
  "optional-skipped": { icon: "info", color: "textSecondary" },
  "optional-lost": { icon: "warning", color: "warning" },
  info: { icon: "info", color: "brand" },
});

/** The adapter and the permission must be ok, and no trainer connection may be under way. */
export function bluetoothActionsDisabled(snapshot: PreflightSnapshot): boolean {
  const { checks } = snapshot;
  return (
    checks.adapter.status !== "ok" ||
    checks["ble-permission"].status !== "ok" ||
    checks.trainer.reason === "trainer-connecting"
  );
}

/** The first attention row that blocks and has a way out; the only one in the primary tone. */
export function primaryRowId(attention: readonly PreflightRow[]): string | null {
  return (
    attention.find((row) => row.status === "blocked" && row.recovery !== undefined)?.id ?? null
  );
}

export function showsFirstTarget(model: PreflightViewModel): boolean {
  return !model.showRideAction && model.showTarget && model.firstTarget !== null;
}

/** The hint line, or null while a pinned action or the countdown takes its place. */
export function hintText(model: PreflightViewModel, strings: Dictionary): string | null {
  if (model.showRideAction || showsFirstTarget(model) || model.countdown !== null) return null;
  const permission = model.rows.find((row) => row.id === "ble-permission");
  if (permission !== undefined && permission.status !== "ok") {
    return model.trainerless
      ? strings.preflight.permissionWithoutTrainer
      : strings.preflight.permissionEducation;
  }
  return strings.preflight.notReady;
}

export function summaryLabel(count: number, strings: Dictionary): string {
  return count === 1
    ? strings.preflight.checksReadyOne
    : strings.preflight.checksReady.replace("{count}", String(count));
}

const BANNER_PAST_MS = 60_000;
const BANNER_AHEAD_MS = 86_400_000;

/** The group start as milliseconds when the route text is a start worth counting down to. */
export function groupStartOf(text: unknown, now: number): number | null {
  if (typeof text !== "string" || !/^-?\d+$/.test(text)) return null;
  const start = Number(text);
  if (!Number.isSafeInteger(start)) return null;
  if (start < now - BANNER_PAST_MS || start > now + BANNER_AHEAD_MS) return null;
  return start;
}

export function groupStartBanner(start: number, now: number, productName: string): string {
  const seconds = Math.max(0, Math.ceil((start - now) / 1000));
  return `${productName} · ${seconds} s`;
}
