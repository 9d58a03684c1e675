// The record the pre-ride checks hand to the ride controller, made once when a finished
// countdown finds every condition met. The controller accepts it only while fresh.
import type { TrainerCapabilities } from "../../../ftms";
import { evaluate } from "./evaluate";
import type { PreflightSnapshot } from "./preflight-snapshot";

export interface RideClearance {
  readonly workoutVersionId: string;
  readonly contentHash: string;
  readonly ftpRecordId: string;
  readonly ftpWatts: number;
  /** The content holds an FTP assessment protocol. */
  readonly assessment: boolean;
  readonly firstTargetWatts: number;
  /** Null for a ride without a trainer. */
  readonly trainer: {
    readonly label: string;
    readonly capabilities: TrainerCapabilities;
    readonly connectionGeneration: number;
  } | null;
  readonly heartRateConnected: boolean;
  readonly notification: "active" | "notification-denied";
  readonly availableBytes: number;
  /** Wall-clock ms when it was made. */
  readonly clearedAtWallMs: number;
}

function copyCapabilities(capabilities: TrainerCapabilities): TrainerCapabilities {
  return Object.freeze({
    ...capabilities,
    ...(capabilities.feature !== undefined && { feature: structuredClone(capabilities.feature) }),
    ...(capabilities.powerRange !== undefined && { powerRange: { ...capabilities.powerRange } }),
  });
}

export function makeClearance(
  versionId: string,
  snapshot: PreflightSnapshot,
  wallNow: number,
): RideClearance | null {
  const evaluation = evaluate(snapshot.checks);
  const { content, ftp, firstTargetWatts, availableBytes } = snapshot;
  if (!evaluation.canConfirmTarget || !snapshot.confirmed) return null;
  if (snapshot.countdown.phase !== "finished") return null;
  if (content === null || ftp === null || firstTargetWatts === null || availableBytes === null) {
    return null;
  }
  // A whole-watt FTP is all the ride's records can hold.
  if (!Number.isInteger(ftp.ftpWatts) || ftp.ftpWatts <= 0) return null;
  const assessment = content.ftpAssessmentProtocol !== undefined;

  let trainer: RideClearance["trainer"] = null;
  if (evaluation.trainerless) {
    if (!snapshot.trainerless || assessment) return null;
  } else {
    const { capabilities, connectionGeneration, trainerLabel } = snapshot;
    if (capabilities === null || connectionGeneration === null || trainerLabel === null) {
      return null;
    }
    trainer = Object.freeze({
      label: trainerLabel,
      capabilities: copyCapabilities(capabilities),
      connectionGeneration,
    });
  }

  return Object.freeze({
    workoutVersionId: versionId,
    contentHash: content.contentHash,
    ftpRecordId: ftp.recordId,
    ftpWatts: ftp.ftpWatts,
    assessment,
    firstTargetWatts,
    trainer,
    heartRateConnected: snapshot.checks["heart-rate"].status === "optional-ok",
    notification:
      snapshot.checks.notification.status === "warning" ? "notification-denied" : "active",
    availableBytes,
    clearedAtWallMs: wallNow,
  });
}
