// Calls back once each time the ride's persistence turns "finalized" with a ride id.
import type { CockpitStore, RidePersistence } from "../cockpit";

export function subscribeToFinalization(
  store: Pick<CockpitStore, "subscribe" | "getSnapshot">,
  callback: (rideId: string) => void,
): () => void {
  let previous: RidePersistence = store.getSnapshot().rideStatus.persistence;
  return store.subscribe(() => {
    const status = store.getSnapshot().rideStatus;
    const turned = previous !== "finalized" && status.persistence === "finalized";
    previous = status.persistence;
    if (turned && status.rideId !== null) callback(status.rideId);
  });
}
