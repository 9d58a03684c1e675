// What other screens ask of the cockpit: may the rider leave, is the tab bar hidden, may the
// ride-start page show.
import type { CockpitSnapshot } from "./cockpit-types";

export function rideBlocksNavigation(snapshot: CockpitSnapshot): boolean {
  if (snapshot.rideStatus.persistence === "saving") return true;
  if (snapshot.engine === null) return snapshot.rideStatus.busy;
  return snapshot.engine.phase !== "finalized" && snapshot.engine.phase !== "discarded";
}

export function rideHidesTabBar(snapshot: CockpitSnapshot): boolean {
  return snapshot.engine !== null && rideBlocksNavigation(snapshot);
}

export function canShowRideStart(snapshot: CockpitSnapshot): boolean {
  const status = snapshot.rideStatus;
  return (
    snapshot.engine === null &&
    !status.busy &&
    status.persistence === "idle" &&
    status.failure === null &&
    status.rideId === null
  );
}
