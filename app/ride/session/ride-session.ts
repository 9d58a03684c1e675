// The long-lived parts of a ride and the two small values the screens share through them.
import type { BleSession, BleSessionState } from "../../../ftms";
import type { RideClearance } from "../preflight";
import type { BackgroundRuntime } from "./background-runtime";
import type { RideNotifications } from "./ride-resources";

/** The trainer the session is connected to; the generation is null while a connect runs. */
export interface TrainerLink {
  readonly label: string;
  readonly connectionGeneration: number | null;
}

/** What the host needs of the ride controller. */
export interface HostedRideController {
  isActive(): boolean;
  stopFromNotification(): void;
  teardown(): Promise<void>;
}

export interface RideSession<R extends HostedRideController = HostedRideController> {
  readonly ble: BleSession;
  readonly runtime: BackgroundRuntime;
  readonly notifications: RideNotifications;
  getClearance(): RideClearance | null;
  setClearance(clearance: RideClearance | null): void;
  getTrainerLink(): TrainerLink | null;
  setTrainerLink(link: TrainerLink | null): void;
  readonly ride: R;
}

export interface RideSessionSnapshot {
  readonly ble: BleSessionState;
  readonly clearance: RideClearance | null;
  readonly trainerLink: TrainerLink | null;
  readonly rideActive: boolean;
}

/** Nothing in use: no ride, no scan, no trainer or strap, no clearance and no link. */
export function isRideSessionIdle(snapshot: RideSessionSnapshot): boolean {
  const { ble } = snapshot;
  return (
    !snapshot.rideActive &&
    ble.scan === null &&
    (ble.trainer === "idle" || ble.trainer === "torn-down") &&
    ble.heartRate === "idle" &&
    snapshot.clearance === null &&
    snapshot.trainerLink === null
  );
}
