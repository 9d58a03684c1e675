// What the pre-ride screen shows: one row per check with its title, status and texts, the
// screen's own fields, and the grouping of the rows into attention, devices, waiting and folded.
import type { Dictionary } from "../../strings";
import { CHECK_IDS, type CheckStatus, type PreflightCheck } from "./checks";
import { evaluate, type PreflightEvaluation } from "./evaluate";
import type { PreflightSnapshot } from "./preflight-snapshot";

export interface PreflightRow extends PreflightCheck {
  readonly title: string;
  /** As shown: a blocked adapter reads "info" on a ride without a trainer. */
  readonly status: CheckStatus;
  readonly statusLabel: string;
  readonly detail: string | null;
  readonly actionLabel: string | null;
}

export interface PreflightViewModel extends PreflightEvaluation {
  readonly title: string;
  readonly rows: readonly PreflightRow[];
  readonly powerRange: string | null;
  readonly battery: string | null;
  readonly firstTarget: string | null;
  readonly canRideWithoutTrainer: boolean;
  readonly showRideAction: boolean;
  readonly showTarget: boolean;
  /** Whole seconds left, rounded up, while the countdown runs. */
  readonly countdown: number | null;
  readonly rememberedLabel: string | null;
}

/** Each placeholder is filled once. */
function fill(template: string, values: Readonly<Record<string, string | number>>): string {
  let text = template;
  for (const [name, value] of Object.entries(values))
    text = text.replace(`{${name}}`, String(value));
  return text;
}

const BYTES_PER_MB = 1024 * 1024;
const RESERVE_MB = 32;

function okDetail(
  check: PreflightCheck,
  snapshot: PreflightSnapshot,
  strings: Dictionary,
): string | null {
  const texts = strings.preflight;
  switch (check.id) {
    case "content":
      return snapshot.workoutName === null
        ? null
        : fill(texts.contentVerified, { name: snapshot.workoutName });
    case "ftp": {
      if (snapshot.ftp === null) return null;
      const value = fill(texts.ftpValue, { watts: snapshot.ftp.ftpWatts });
      const source = snapshot.ftp.source;
      if (source === undefined) return value;
      return (
        value +
        " · " +
        (source === "manual"
          ? strings.settings.ftpSourceManual
          : strings.settings.ftpSourceAssessment)
      );
    }
    case "recording":
      return texts.recordingClear;
    case "control":
      return texts.controlVerified;
    case "notification":
      return texts.notificationActive;
    case "trainer": {
      const range = snapshot.capabilities?.powerRange;
      if (snapshot.trainerLabel === null || range === undefined) return null;
      const ready = fill(texts.trainerReady, {
        label: snapshot.trainerLabel,
        min: range.minimumWatts,
        max: range.maximumWatts,
      });
      const battery = snapshot.capabilities?.batteryPercent;
      return battery === undefined
        ? ready
        : ready + " · " + fill(texts.battery, { percent: battery });
    }
    default:
      return check.reason === "ready" ? null : texts.reasons[check.reason];
  }
}

function storageDetail(check: PreflightCheck, bytes: number, strings: Dictionary): string | null {
  const mb = bytes / BYTES_PER_MB;
  if (check.status === "ok") {
    return mb >= 1024
      ? fill(strings.preflight.storageAvailable, { available: (mb / 1024).toFixed(1), unit: "GB" })
      : fill(strings.preflight.storageAvailable, { available: Math.floor(mb), unit: "MB" });
  }
  if (check.status === "blocked") {
    return fill(strings.preflight.storage, { required: RESERVE_MB, available: Math.floor(mb) });
  }
  return strings.preflight.reasons[check.reason];
}

function rowOf(
  check: PreflightCheck,
  snapshot: PreflightSnapshot,
  trainerless: boolean,
  strings: Dictionary,
): PreflightRow {
  const texts = strings.preflight;
  const shownAsInfo = check.id === "adapter" && check.status === "blocked" && trainerless;
  const status: CheckStatus = shownAsInfo ? "info" : check.status;
  let detail: string | null;
  if (shownAsInfo) detail = texts.reasons[check.reason] + ". " + texts.sensorsOptional;
  else if (check.id === "storage" && snapshot.availableBytes !== null) {
    detail = storageDetail(check, snapshot.availableBytes, strings);
  } else if (check.status === "ok") detail = okDetail(check, snapshot, strings);
  else detail = texts.reasons[check.reason];

  let actionLabel: string | null = null;
  if (check.recovery !== undefined) {
    if (check.id === "ftp") actionLabel = texts.configureFtp;
    else if (check.id === "adapter" && check.reason === "powered-off") {
      actionLabel = texts.enableBluetooth;
    } else actionLabel = texts.actions[check.recovery];
  }

  return Object.freeze({
    ...check,
    title: texts.checks[check.id],
    status,
    statusLabel: texts.statuses[status],
    detail,
    actionLabel,
  });
}

export function preflightViewModel(
  snapshot: PreflightSnapshot,
  strings: Dictionary,
): PreflightViewModel {
  const texts = strings.preflight;
  const evaluation = evaluate(snapshot.checks);
  const { trainerless } = evaluation;
  const rows = CHECK_IDS.filter((id) => !(trainerless && id === "control")).map((id) =>
    rowOf(snapshot.checks[id], snapshot, trainerless, strings),
  );
  const range = snapshot.capabilities?.powerRange;
  const battery = snapshot.capabilities?.batteryPercent;
  const running = snapshot.countdown.phase === "running";
  return Object.freeze({
    ...evaluation,
    title: snapshot.workoutName ?? texts.title,
    rows: Object.freeze(rows),
    powerRange:
      range === undefined
        ? null
        : fill(texts.powerRange, { min: range.minimumWatts, max: range.maximumWatts }),
    battery: battery === undefined ? null : fill(texts.battery, { percent: battery }),
    firstTarget:
      snapshot.firstTargetWatts === null
        ? null
        : fill(trainerless ? texts.firstTargetTrainerless : texts.firstTarget, {
            watts: snapshot.firstTargetWatts,
          }),
    canRideWithoutTrainer:
      !trainerless &&
      !snapshot.handedOver &&
      snapshot.checks.trainer.status !== "ok" &&
      snapshot.content !== null &&
      snapshot.content.ftpAssessmentProtocol === undefined,
    showRideAction: snapshot.handedOver,
    showTarget: evaluation.canConfirmTarget && !snapshot.handedOver && !running,
    countdown: running ? Math.ceil(snapshot.countdown.remainingMs / 1000) : null,
    rememberedLabel:
      snapshot.remembered === null
        ? null
        : fill(texts.connectLabel, { label: snapshot.remembered.label }),
  });
}

export interface ArrangedChecks {
  readonly attention: readonly PreflightRow[];
  readonly devices: readonly PreflightRow[];
  readonly waiting: readonly PreflightRow[];
  readonly folded: readonly PreflightRow[];
}

export function arrangeChecks(rows: readonly PreflightRow[]): ArrangedChecks {
  const attention: PreflightRow[] = [];
  const devices: PreflightRow[] = [];
  const waiting: PreflightRow[] = [];
  const folded: PreflightRow[] = [];
  for (const row of rows) {
    if (row.id === "trainer" || row.id === "heart-rate") devices.push(row);
    else if (
      row.status === "blocked" ||
      (row.status === "warning" && row.id !== "notification") ||
      row.status === "optional-lost"
    ) {
      attention.push(row);
    } else if (row.status === "ok" || row.status === "optional-ok") folded.push(row);
    else waiting.push(row);
  }
  return Object.freeze({
    attention: Object.freeze(attention),
    devices: Object.freeze(devices),
    waiting: Object.freeze(waiting),
    folded: Object.freeze(folded),
  });
}
