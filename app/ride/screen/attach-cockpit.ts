// Joins the ride screen to the ride session host: the controls' intents go to the ride
// controller, and the controller starts the cleared ride.
import type { RideContent } from "../../../domain/content/ride-content";
import type { EngineState } from "../../../domain/engine";
import type { CockpitIntent } from "../cockpit";
import {
  resetCockpitIntentProvider,
  setCockpitIntentProvider,
  type CockpitIntentPort,
} from "../session/cockpit-intent-port";

export const CONTROLLER_UNAVAILABLE = "Ride controller unavailable.";
export const DIFFERENT_RIDE_ACTIVE = "A different ride is active.";

/** What the screen drives of the ride controller. */
export interface CockpitRideController {
  start(content: RideContent): Promise<void>;
  dispatch(intent: CockpitIntent): Promise<void>;
  engine(): EngineState | null;
  isActive(): boolean;
  retryResults(): Promise<void>;
}

export interface CockpitHost {
  attach(): Promise<{ readonly session: { readonly ride: unknown }; detach(): void }>;
}

export interface CockpitAttachment {
  readonly controller: CockpitRideController;
  detach(): void;
}

export function isCockpitRideController(value: unknown): value is CockpitRideController {
  if (typeof value !== "object" || value === null) return false;
  const candidate = value as Record<string, unknown>;
  return ["start", "dispatch", "engine", "isActive", "retryResults"].every(
    (name) => typeof candidate[name] === "function",
  );
}

export async function attachProductCockpit(
  host: CockpitHost,
  content: RideContent,
): Promise<CockpitAttachment> {
  const attachment = await host.attach();
  const controller = attachment.session.ride;
  if (!isCockpitRideController(controller)) {
    attachment.detach();
    throw new Error(CONTROLLER_UNAVAILABLE);
  }
  const engine = controller.engine();
  if (
    controller.isActive() &&
    engine !== null &&
    engine.content.workoutVersionId !== content.workoutVersionId
  ) {
    attachment.detach();
    throw new Error(DIFFERENT_RIDE_ACTIVE);
  }
  const port: CockpitIntentPort = {
    dispatch(intent) {
      void controller.dispatch(intent);
    },
  };
  setCockpitIntentProvider(port);
  let detached = false;
  const detach = () => {
    if (detached) return;
    detached = true;
    resetCockpitIntentProvider(port);
    attachment.detach();
  };
  try {
    await controller.start(content);
  } catch (error) {
    detach();
    throw error;
  }
  return { controller, detach };
}
