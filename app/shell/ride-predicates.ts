// What the shell asks of the ride: whether it holds navigation (the other tabs are disabled,
// the shortcuts are off, back stays in the ride tab), whether it hides the tab bar, and
// whether the ride tab may show its start page. The cockpit store answers these from its
// snapshot; until one is plugged in, no ride is under way.
export interface RidePredicateSource {
  subscribe(listener: () => void): () => void;
  blocksNavigation(): boolean;
  hidesTabBar(): boolean;
  canShowRideStart(): boolean;
}

export const NO_RIDE: RidePredicateSource = Object.freeze({
  subscribe: () => () => {},
  blocksNavigation: () => false,
  hidesTabBar: () => false,
  canShowRideStart: () => true,
});
