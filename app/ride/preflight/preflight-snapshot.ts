// Everything the pre-ride checks know, as one immutable snapshot replaced on every change.
import type { RideContent } from "../../../domain/content/ride-content";
import type { BleCandidate, TrainerCapabilities } from "../../../ftms";
import { initialChecks, type PreflightChecks } from "./checks";
import { IDLE_COUNTDOWN, type CountdownState } from "./countdown";

export type FtpSource = "manual" | "assessment";

export interface PreflightFtp {
  readonly recordId: string;
  readonly ftpWatts: number;
  readonly source?: FtpSource;
}

export type FinalizeFailure = "io" | "store" | "invalid-recording";

export interface PreflightSnapshot {
  readonly checks: PreflightChecks;
  readonly workoutName: string | null;
  /** Verified content only. */
  readonly content: RideContent | null;
  readonly ftp: PreflightFtp | null;
  readonly availableBytes: number | null;
  readonly remembered: { readonly id: string; readonly label: string } | null;
  readonly trainerLabel: string | null;
  /** The rider chose to ride without a trainer. */
  readonly trainerless: boolean;
  readonly capabilities: TrainerCapabilities | null;
  readonly connectionGeneration: number | null;
  readonly trainerCandidates: readonly BleCandidate[];
  readonly heartRateCandidates: readonly BleCandidate[];
  readonly scanning: "trainer" | "heart-rate" | null;
  readonly trainerScanCompleted: boolean;
  readonly firstTargetWatts: number | null;
  readonly confirmed: boolean;
  readonly countdown: CountdownState;
  /** A clearance exists and the ride owns what follows. */
  readonly handedOver: boolean;
  readonly pendingRecordingId: string | null;
  readonly finalizing: boolean;
  readonly finalizeFailure: FinalizeFailure | null;
}

const NO_CANDIDATES: readonly BleCandidate[] = Object.freeze([]);

export function initialPreflightSnapshot(): PreflightSnapshot {
  return Object.freeze({
    checks: initialChecks(),
    workoutName: null,
    content: null,
    ftp: null,
    availableBytes: null,
    remembered: null,
    trainerLabel: null,
    trainerless: false,
    capabilities: null,
    connectionGeneration: null,
    trainerCandidates: NO_CANDIDATES,
    heartRateCandidates: NO_CANDIDATES,
    scanning: null,
    trainerScanCompleted: false,
    firstTargetWatts: null,
    confirmed: false,
    countdown: IDLE_COUNTDOWN,
    handedOver: false,
    pendingRecordingId: null,
    finalizing: false,
    finalizeFailure: null,
  });
}
