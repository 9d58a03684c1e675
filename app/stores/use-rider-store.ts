// Screen hooks over the rider store.
import { useSyncExternalStore } from "react";
import { getRiderStoreState, subscribeRiderStore, type RiderStoreState } from "./rider-store";

export function useRiderStore(): RiderStoreState {
  return useSyncExternalStore(subscribeRiderStore, getRiderStoreState, getRiderStoreState);
}

/** The profile's unit system, or "metric" while there is none. */
export function useUnitSystem(): "metric" | "imperial" {
  const state = useRiderStore();
  return state.kind === "ready" && state.profile ? state.profile.unitSystem : "metric";
}
