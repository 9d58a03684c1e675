// The desktop's ride session: the host bridge, the rider store's partition, the web view's
// clock and the process-wide host, finalizer and FIT files that every screen shares.
import { createBleSession } from "../../../ftms";
import { sha256Bytes } from "../../../domain/hashing/sha256";
import { createRememberedDevicePort } from "../../../apps/desktop/web/ble/remembered-device";
import { createTransport } from "../../../apps/desktop/web/ble/transport";
import { isClientPlatform } from "../../../apps/desktop/web/client-platform";
import { hostBridge } from "../../../apps/desktop/web/platform";
import { createLocalFileSystem } from "../../../apps/desktop/web/host/local-file-system";
import { createExpoRandomBytes } from "../../../apps/desktop/web/host/local-store-dependencies";
import { createNativeRideJournalDependencies } from "../../../apps/desktop/web/host/ride-journal-dependencies";
import { getRiderStoreState } from "../../stores/rider-store";
import { getCockpitStore, rideBlocksNavigation } from "../cockpit";
import { createDevLogger } from "../../config/dev-logger";
import { createAppStatePort } from "./app-state";
import { buildRideSession, type RideControllerInput } from "./build-ride-session";
import { createRidePartitionInstances } from "./ride-partition-instances";
import { desktopRideResources, type RideResources } from "./ride-resources";
import type { HostedRideController, RideSession } from "./ride-session";
import { createRideSessionHost } from "./ride-session-host";
import type { SessionHost } from "./session-host";
import { createTimerRegistry } from "./timer-registry";

function readyPartition() {
  const state = getRiderStoreState();
  return state.kind === "ready" ? state.partition : null;
}

const partitionInstances = createRidePartitionInstances({
  partition: readyPartition,
  fileSystem: () => createLocalFileSystem(hostBridge()),
  journalDependencies: (partition, fileSystem) =>
    createNativeRideJournalDependencies(partition, fileSystem),
  random: createExpoRandomBytes(globalThis.crypto),
  clock: { nowMs: () => Date.now() },
  sha256Bytes,
  isRideActive: () => rideBlocksNavigation(getCockpitStore().getSnapshot()),
});

export const getRideFinalizer = partitionInstances.getRideFinalizer;
export const getRideFitFiles = partitionInstances.getRideFitFiles;
export const subscribeRideChanges = partitionInstances.subscribeRideChanges;

export function rideResources(): RideResources {
  const platform = (globalThis as { velandroPlatform?: unknown }).velandroPlatform;
  return desktopRideResources(
    (command, args) => hostBridge().invoke(command, args),
    isClientPlatform(platform) ? platform : "windows",
  );
}

/** Builds the ride controller over a session's parts; installed by the ride controller's module. */
export type RideControllerFactory = (
  input: RideControllerInput,
) => HostedRideController | Promise<HostedRideController>;

export const RIDE_CONTROLLER_UNAVAILABLE = "Ride controller is unavailable.";

let controllerFactory: RideControllerFactory | null = null;

export function installRideControllerFactory(factory: RideControllerFactory | null): void {
  controllerFactory = factory;
}

export function createNativeRideSession(): Promise<RideSession> {
  return buildRideSession({
    partitionReady: () => readyPartition() !== null,
    createTransport: () => createTransport(hostBridge()),
    createBle: (transport) => {
      const partition = readyPartition();
      return createBleSession({
        transport,
        now: () => performance.now(),
        timers: createTimerRegistry(),
        ...(partition && {
          storage: createRememberedDevicePort(partition.documents, () => Date.now()),
        }),
      });
    },
    resources: rideResources,
    appState: () => createAppStatePort(),
    createController: (input) => {
      if (controllerFactory === null) throw new Error(RIDE_CONTROLLER_UNAVAILABLE);
      return controllerFactory(input);
    },
  });
}

let processHost: SessionHost<RideSession> | null = null;

export function getRideSessionHost(): SessionHost<RideSession> {
  if (processHost === null) {
    const log = createDevLogger("ride-host");
    processHost = createRideSessionHost(createNativeRideSession, { logger: (line) => log(line) });
  }
  return processHost;
}
