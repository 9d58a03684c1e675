// The shell's questions about the ride, answered from the cockpit store's snapshot.
import type { RidePredicateSource } from "../../shell/ride-predicates";
import {
  canShowRideStart,
  rideBlocksNavigation,
  rideHidesTabBar,
  type CockpitStore,
} from "../cockpit";

export function cockpitRidePredicates(
  store: Pick<CockpitStore, "subscribe" | "getSnapshot">,
): RidePredicateSource {
  return {
    subscribe: (listener) => store.subscribe(listener),
    blocksNavigation: () => rideBlocksNavigation(store.getSnapshot()),
    hidesTabBar: () => rideHidesTabBar(store.getSnapshot()),
    canShowRideStart: () => canShowRideStart(store.getSnapshot()),
  };
}
