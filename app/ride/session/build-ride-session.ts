// Builds the long-lived parts of one ride in order: transport, BLE session, background runtime,
// the shared values, then the ride controller. A failure tears down what was already built.
import type { BleSession, BleTransport } from "../../../ftms";
import type { RideClearance } from "../preflight";
import type { AppStatePort } from "./app-state";
import {
  createBackgroundRuntime,
  type BackgroundRuntime,
  type BackgroundRuntimeOptions,
} from "./background-runtime";
import type { RideResources } from "./ride-resources";
import type { HostedRideController, RideSession, TrainerLink } from "./ride-session";
import { RIDER_PARTITION_UNAVAILABLE } from "./ride-partition-instances";

/** What the ride controller is built from; the rest of its ports are the builder's own. */
export interface RideControllerInput {
  readonly ble: BleSession;
  readonly runtime: BackgroundRuntime;
  readonly notifications: RideResources["notifications"];
}

export interface RideSessionParts<R extends HostedRideController> {
  readonly partitionReady: () => boolean;
  readonly createTransport: () => Promise<BleTransport>;
  readonly createBle: (transport: BleTransport) => BleSession;
  readonly resources: () => RideResources;
  readonly appState: () => Promise<AppStatePort>;
  readonly createController: (input: RideControllerInput) => R | Promise<R>;
  readonly createRuntime?: (options: BackgroundRuntimeOptions) => BackgroundRuntime;
}

export async function buildRideSession<R extends HostedRideController>(
  parts: RideSessionParts<R>,
): Promise<RideSession<R>> {
  if (!parts.partitionReady()) throw new Error(RIDER_PARTITION_UNAVAILABLE);
  const transport = await parts.createTransport();
  let ble: BleSession;
  try {
    ble = parts.createBle(transport);
  } catch (error) {
    await transport.destroy().catch(() => undefined);
    throw error;
  }
  let runtime: BackgroundRuntime | null = null;
  try {
    const resources = parts.resources();
    const appState = await parts.appState();
    let controller: R | null = null;
    runtime = (parts.createRuntime ?? createBackgroundRuntime)({
      appState,
      keepAwake: resources.keepAwake,
      notifications: resources.notifications,
      session: ble,
      platform: resources.platform,
      onStopRequested: () => controller?.stopFromNotification(),
    });
    let clearance: RideClearance | null = null;
    let trainerLink: TrainerLink | null = null;
    controller = await parts.createController({
      ble,
      runtime,
      notifications: resources.notifications,
    });
    return {
      ble,
      runtime,
      notifications: resources.notifications,
      ride: controller,
      getClearance: () => clearance,
      setClearance: (next) => void (clearance = next),
      getTrainerLink: () => trainerLink,
      setTrainerLink: (next) => void (trainerLink = next),
    };
  } catch (error) {
    await runtime?.teardown().catch(() => undefined);
    await ble.teardown().catch(() => undefined);
    throw error;
  }
}
