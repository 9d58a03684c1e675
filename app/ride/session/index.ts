// Public names of the ride session: its host, background runtime, resources, intent port and
// the per-partition finalizer.
export {
  setCockpitIntentProvider,
  resetCockpitIntentProvider,
  getCockpitIntentPort,
  peekLastIntent,
  type CockpitIntentPort,
} from "./cockpit-intent-port";
export {
  ACTIVE_RIDE_NOTIFICATION_COPY,
  TRAINERLESS_RIDE_NOTIFICATION_COPY,
  STOP_ACTION_ID,
  type RideNotificationCopy,
} from "./notification-copy";
export {
  createAppStatePort,
  mapAppStateToRuntimeSignal,
  setAppStateSource,
  documentAppStateSource,
  type AppState,
  type AppStatePort,
  type AppStateSource,
  type RuntimeSignal,
} from "./app-state";
export {
  createBackgroundRuntime,
  RUNTIME_TORN_DOWN,
  type BackgroundRuntime,
  type BackgroundRuntimeOptions,
} from "./background-runtime";
export {
  registerStopActionHandler,
  desktopRideResources,
  type RideResources,
  type RideNotifications,
  type RideKeepAwake,
} from "./ride-resources";
export {
  isRideSessionIdle,
  type RideSession,
  type RideSessionSnapshot,
  type TrainerLink,
  type HostedRideController,
} from "./ride-session";
export {
  createSessionHost,
  RELEASED_DURING_CREATION,
  type SessionHost,
  type SessionAttachment,
} from "./session-host";
export { createRideSessionHost, TEARDOWN_STAGES, type TeardownStage } from "./ride-session-host";
export { buildRideSession, type RideControllerInput } from "./build-ride-session";
export { createTimerRegistry, type TimerRegistry } from "./timer-registry";
export { RIDER_PARTITION_UNAVAILABLE } from "./ride-partition-instances";
export {
  getRideSessionHost,
  createNativeRideSession,
  getRideFinalizer,
  getRideFitFiles,
  subscribeRideChanges,
  rideResources,
  installRideControllerFactory,
  RIDE_CONTROLLER_UNAVAILABLE,
} from "./native-ride-session";
