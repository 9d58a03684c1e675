// Places on the ride screen that the voice coach and the ride tools fill in. Until they are
// plugged in, each draws nothing and the summary goes nowhere.
import type { ComponentType } from "react";
import type { CockpitView } from "../cockpit";

export interface WorkoutSummary {
  readonly name: string;
  readonly description: string;
}

export interface CoachPartProps {
  readonly view: CockpitView;
  readonly active: boolean;
}

export interface RideSeams {
  readonly setWorkoutSummary: (summary: WorkoutSummary | null) => void;
  readonly CoachButton: ComponentType<CoachPartProps>;
  readonly RideTools: ComponentType<CoachPartProps>;
  readonly CoachBand: ComponentType<CoachPartProps>;
  readonly CoachNotice: ComponentType<CoachPartProps>;
  /** The ride tab's start page, shown instead of "no-workout" while the store is clean. */
  readonly RideStart: ComponentType | null;
}

const Nothing: ComponentType<CoachPartProps> = () => null;

export const EMPTY_RIDE_SEAMS: RideSeams = Object.freeze({
  setWorkoutSummary: () => {},
  CoachButton: Nothing,
  RideTools: Nothing,
  CoachBand: Nothing,
  CoachNotice: Nothing,
  RideStart: null,
});
