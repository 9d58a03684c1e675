// Public names of the ride controller.
export {
  createProductRideController,
  ADVANCE_INTERVAL_MS,
  INTENSITY_DEBOUNCE_MS,
  CLEARANCE_MAX_AGE_MS,
  ROAD_GRADE_MIN_PERCENT,
  ROAD_GRADE_MAX_PERCENT,
} from "./ride-controller";
export type {
  RideController,
  RideControllerOptions,
  RideSessionPort,
  BackgroundRuntimePort,
  RideFinalizerPort,
  FinalizeAnswer,
  ControllerTimers,
  RideDiagnostic,
  TrainerLink,
} from "./ride-controller-types";
export { encodableTargetWatts, trainerReadingOf, type TrainerReading } from "./trainer-target";
export { landingTargetWatts } from "./landing-target";
