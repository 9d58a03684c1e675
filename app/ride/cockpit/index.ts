// Public names of the cockpit: its store, selectors, controls and the predicates other screens ask.
export {
  TRACE_SECONDS,
  SEEK_CONFIRM_WINDOW_MS,
  ON_TARGET_TOLERANCE,
  TRANSITION_WARNING_SECONDS,
  INSTRUCTION_FRESH_SECONDS,
} from "./constants";
export {
  COCKPIT_CONTROL_IDS,
  type RideStatus,
  type RideFailure,
  type RidePersistence,
  type CockpitSnapshot,
  type CockpitTelemetry,
  type TrainerTelemetry,
  type HeartRateTelemetry,
  type TraceEntry,
  type SeekPreview,
  type RingEntry,
  type CockpitIntent,
  type CockpitControl,
  type CockpitControlId,
  type CockpitState,
  type CockpitTrainer,
  type CockpitView,
  type CockpitInterval,
  type CockpitNextInterval,
  type CockpitSeek,
} from "./cockpit-types";
export {
  createCockpitStore,
  getCockpitStore,
  INITIAL_RIDE_STATUS,
  type CockpitStore,
} from "./cockpit-store";
export { rideBlocksNavigation, rideHidesTabBar, canShowRideStart } from "./ride-predicates";
export { selectCockpit, type CockpitSelectorInput, type CueInput } from "./select-cockpit";
export {
  selectCockpitControls,
  controlLosesData,
  type CockpitControlsInput,
} from "./cockpit-controls";
export { arrangeDock, type DockRows } from "./arrange-dock";
export { keyboardControl } from "./keyboard-control";
