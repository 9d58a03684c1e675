// The ride screen inside the navigation shell over stand-ins: a ride in the state the query
// names (`state`, from the dock's ride fixtures, or "none"), a ride controller that records
// what it is asked, and a catalog holding that ride's workout. The test reads
// `window.__ride`.
import { createRoot } from "react-dom/client";
import { recordClientPlatform } from "../../../apps/desktop/web/client-platform";
import type { HostBridge } from "../../../apps/desktop/web/host/bridge";
import { BackHandler } from "../../../apps/desktop/web/platform";
import { installShims } from "../../../apps/desktop/web/shims";
import { useRoute } from "../../../app/navigation/navigator-context";
import type { CatalogSource, CatalogState } from "../../../app/catalog";
import {
  createCockpitStore,
  type CockpitIntent,
  type CockpitStore,
} from "../../../app/ride/cockpit";
import { DOCK_STATES, rideIn, type DockState } from "../../../app/ride/dock/testing/dock-states";
import { cockpitRidePredicates } from "../../../app/ride/screen/cockpit-ride-predicates";
import { createRideScreen } from "../../../app/ride/screen/ride-screen";
import { EMPTY_RIDE_SEAMS, type RideSeams } from "../../../app/ride/screen/ride-seams";
import { loadRootLayout } from "../../../app/shell/root-layout";
import { createDocumentSplash } from "../../../app/shell/splash";
import { documentFontRegistry, loadFontFaces } from "../../../app/theme/fonts";
import { RIDE_180 } from "../../../domain/engine/fixtures";
import type { EngineState } from "../../../domain/engine";

const query = new URLSearchParams(location.search);
recordClientPlatform(window, "windows");
const bridge: HostBridge = {
  invoke: async (command) => {
    throw new Error(`Command ${command} not found`);
  },
  createChannel: () => {
    throw new Error("no channels here");
  },
};
installShims({ window, document, bridge });

const stateName = query.get("state");
const ride =
  stateName !== null && (DOCK_STATES as readonly string[]).includes(stateName)
    ? rideIn(stateName as DockState)
    : null;
const store: CockpitStore = ride?.store ?? createCockpitStore();
if (query.get("persistence") === "sealed") store.setRideStatus({ persistence: "sealed" });

const intents: CockpitIntent[] = [];
const starts: string[] = [];
let retries = 0;
const controller = {
  start: async (content: { workoutVersionId: string }) =>
    void starts.push(content.workoutVersionId),
  dispatch: async (intent: CockpitIntent) => void intents.push(intent),
  engine: (): EngineState | null => ride?.driver.state() ?? null,
  isActive: () => ride !== null && query.get("active") !== "0",
  retryResults: async () => void retries++,
};
const withController = query.get("controller") !== "none";
const session = { ride: withController ? controller : null };
const host = {
  attach: async () => ({ session, detach: () => {} }),
  current: () => (withController ? session : null),
};

const source = {
  getVersion: (id: string) =>
    id === RIDE_180.workoutVersionId
      ? {
          version: { id },
          preview: { name: "Subida de prueba", description: "Tres minutos" },
          content: RIDE_180,
        }
      : null,
  listPreviews: () => [],
} as unknown as CatalogSource;
const catalog: CatalogState = { kind: "ready", referenceOnly: false, source };

const summaries: unknown[] = [];
const seams: RideSeams = {
  ...EMPTY_RIDE_SEAMS,
  setWorkoutSummary: (summary) => void summaries.push(summary),
  RideStart: query.get("start") === "1" ? () => <p data-testid="ride-start">start page</p> : null,
};
if (query.get("dirty") === "1") store.setRideStatus({ failure: "runtime" });

const RideScreen = createRideScreen({
  seams,
  host,
  store,
  backKeys: BackHandler,
  useCatalogState: () => catalog,
  useRiderFtp: () => ({ ftpWatts: 200, recordId: "ftp-1" }),
});

function Where() {
  const route = useRoute();
  return <p data-testid="where">{`${route.name} ${JSON.stringify(route.params)}`}</p>;
}

const { RootLayout, navigator } = loadRootLayout({
  location,
  history,
  backKeys: BackHandler,
  platform: "windows",
  splash: createDocumentSplash(document),
  startup: [],
  loadFonts: () => loadFontFaces(documentFontRegistry(document)),
  fontsLog: () => {},
  ride: cockpitRidePredicates(store),
  screens: { ride: RideScreen, library: Where, "results/[rideId]": Where },
});

Object.assign(window, {
  __ride: {
    intents,
    starts,
    summaries,
    retries: () => retries,
    versionId: RIDE_180.workoutVersionId,
    setRideStatus: (status: Parameters<CockpitStore["setRideStatus"]>[0]) =>
      store.setRideStatus(status),
    navigator,
    /** Rides on for the given seconds from the given page time. */
    pedal: (fromMs: number, seconds: number) => ride?.driver.pedal(fromMs, seconds),
  },
});

createRoot(document.getElementById("root")!).render(<RootLayout />);
