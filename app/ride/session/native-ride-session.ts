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
import { createRideJournal } from "../../../domain/journal";
import { getInterfaceLocale } from "../../strings";
import { createProductRideController } from "../controller/ride-controller";
import type { RideController } from "../controller/ride-controller-types";
import { createAppStatePort } from "./app-state";
import {
  ACTIVE_RIDE_NOTIFICATION_COPY,
  TRAINERLESS_RIDE_NOTIFICATION_COPY,
  type RideNotificationCopy,
} from "./notification-copy";
import { buildRideSession, type RideControllerInput } from "./build-ride-session";
import {
  createRidePartitionInstances,
  RIDER_PARTITION_UNAVAILABLE,
} from "./ride-partition-instances";
import { desktopRideResources, type RideResources } from "./ride-resources";
import type { RideSession } from "./ride-session";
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

const rideLog = createDevLogger("ride");

/** The ride controller over a session's parts, with its own journal over the rider's partition. */
export function createNativeRideController(input: RideControllerInput): RideController {
  const partition = readyPartition();
  if (partition === null) throw new Error(RIDER_PARTITION_UNAVAILABLE);
  const fileSystem = createLocalFileSystem(hostBridge());
  return createProductRideController({
    session: {
      ...input,
      runtime: {
        rideActive: async (copy) =>
          void (await input.runtime.rideActive(copy as RideNotificationCopy | undefined)),
        rideEnded: async () => void (await input.runtime.rideEnded()),
      },
    },
    journal: createRideJournal(createNativeRideJournalDependencies(partition, fileSystem)),
    finalizer: getRideFinalizer(),
    store: getCockpitStore(),
    now: () => performance.now(),
    wallNow: () => Date.now(),
    timers: createTimerRegistry(),
    notificationContent: (trainerless) =>
      (trainerless ? TRAINERLESS_RIDE_NOTIFICATION_COPY : ACTIVE_RIDE_NOTIFICATION_COPY)[
        getInterfaceLocale()
      ],
    onDiagnostic: (record) => rideLog(JSON.stringify(record)),
  });
}

export function createNativeRideSession(): Promise<RideSession<RideController>> {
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
    createController: createNativeRideController,
  });
}

let processHost: SessionHost<RideSession<RideController>> | null = null;

export function getRideSessionHost(): SessionHost<RideSession<RideController>> {
  if (processHost === null) {
    const log = createDevLogger("ride-host");
    processHost = createRideSessionHost(createNativeRideSession, { logger: (line) => log(line) });
  }
  return processHost;
}
