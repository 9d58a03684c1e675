// Test fixture: cockpit views of real engine rides in each state the dock draws, reached by
// pressing the cockpit's own controls the way the rider would.
import type { RideContent } from "../../../../domain/content/ride-content";
import type { EngineEvent, EngineState } from "../../../../domain/engine";
import { FTP_WATTS, RIDE_180, ridingState, stateInPhase } from "../../../../domain/engine/fixtures";
import {
  createCockpitStore,
  selectCockpit,
  type CockpitControlId,
  type CockpitStore,
  type CockpitView,
} from "../../cockpit";
import { driveRide, type RideDriver } from "../../cockpit/testing/ride-driver";

export interface DockRide {
  readonly store: CockpitStore;
  readonly driver: RideDriver;
  readonly content: RideContent;
  view(): CockpitView;
  /** Applies the intent of a control in the current view as an engine event. */
  press(id: CockpitControlId, atMs: number): void;
}

export function dockRide(initial: EngineState, content: RideContent = RIDE_180): DockRide {
  const store = createCockpitStore();
  const driver = driveRide(store, initial);
  const view = () =>
    selectCockpit({
      screen: "ready",
      content,
      ftpWatts: FTP_WATTS,
      snapshot: store.getSnapshot(),
      cue: () => "",
    });
  return {
    store,
    driver,
    content,
    view,
    press(id, atMs) {
      const control = view().controls.find((item) => item.id === id);
      if (control === undefined) throw new Error(`no ${id} control`);
      const { intent } = control;
      if (intent.kind === "previewSeek") return store.previewSeek(intent.tick);
      const transition = driver.event({ ...intent, monotonicMs: atMs } as EngineEvent);
      if (transition.rejection !== undefined) throw new Error(`${id} refused`);
    },
  };
}

export const DOCK_STATES = [
  "preflight",
  "countdown",
  "riding",
  "riding-trainerless",
  "erg-off",
  "erg-on-countdown",
  "paused",
  "confirm-resume",
  "resume-countdown",
  "reconnecting",
  "seek-back",
  "seek-forward",
  "ending",
  "finalized",
] as const;
export type DockState = (typeof DOCK_STATES)[number];

/** A ride in the named state; the seeks are previewed after 40 seconds of riding. */
export function rideIn(state: DockState): DockRide {
  switch (state) {
    case "preflight":
    case "countdown":
    case "riding":
    case "erg-off":
    case "reconnecting":
    case "ending":
    case "finalized":
      return dockRide(stateInPhase(state));
    case "riding-trainerless":
      return dockRide(ridingState({ trainerless: true }));
    case "paused":
      return dockRide(stateInPhase("manual-pause"));
    case "confirm-resume": {
      const ride = dockRide(stateInPhase("manual-pause"));
      ride.press("resume", 6000);
      return ride;
    }
    case "resume-countdown": {
      const ride = rideIn("confirm-resume");
      ride.press("confirm-resume", 6100);
      return ride;
    }
    case "erg-on-countdown": {
      const ride = dockRide(stateInPhase("erg-off"));
      ride.press("erg-on", 6000);
      ride.press("confirm-erg-on", 6100);
      return ride;
    }
    case "seek-back":
    case "seek-forward": {
      const ride = dockRide(ridingState());
      ride.driver.pedal(1000, 40);
      ride.store.previewSeek(state === "seek-back" ? 10 : 120);
      return ride;
    }
  }
}
