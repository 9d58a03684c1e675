// The pre-ride route in the real shell over a fake host and controller: the controller's
// store is the real one, its operations are written to a log, and the test sets the store to
// the states it wants through `window.__preflight`. The query can make the controller fail
// (`fail=1`) or keep the catalog loading (`loading=1`).
import { createRoot } from "react-dom/client";
import { recordClientPlatform } from "../../../apps/desktop/web/client-platform";
import type { HostBridge } from "../../../apps/desktop/web/host/bridge";
import { BackHandler } from "../../../apps/desktop/web/platform";
import { installShims } from "../../../apps/desktop/web/shims";
import { useRoute } from "../../../app/navigation/navigator-context";
import { loadRootLayout } from "../../../app/shell/root-layout";
import { createDocumentSplash } from "../../../app/shell/splash";
import { documentFontRegistry, FONT_FACES, loadFontFaces } from "../../../app/theme/fonts";
import {
  CHECK_IDS,
  createPreflightStore,
  preflightCheck,
  type CheckId,
  type CheckReason,
  type CheckRecovery,
  type CheckStatus,
  type PreflightPatch,
  type PreflightStore,
} from "../../../app/ride/preflight";
import type { RideContent } from "../../../domain/content/ride-content";
import { PreflightScreen } from "../../../app/screens/preflight/preflight-screen";
import {
  PreflightRouteHostProvider,
  type PreflightRouteHost,
} from "../../../app/screens/preflight/preflight-route-host";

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

const calls: string[] = [];
let ticks = 0;
let loading = query.get("loading") === "1";
let phase = "local";
let ftpWatts = 250;
const listeners = new Set<() => void>();
const stores: PreflightStore[] = [];

const host: PreflightRouteHost = {
  subscribe(listener) {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
  loading: () => loading,
  riderPhase: () => phase,
  ftpWatts: () => ftpWatts,
  loadControllerFactory: async () => (versionId) => {
    calls.push(`create ${versionId}`);
    if (query.get("fail") === "1") throw new Error("no session");
    const store = createPreflightStore();
    stores.push(store);
    const note =
      (name: string) =>
      (...args: unknown[]) => {
        calls.push([name, ...args.map((a) => JSON.stringify(a))].join(" "));
        return Promise.resolve();
      };
    return {
      store,
      mount: note("mount"),
      detach: note("detach"),
      refresh: note("refresh"),
      foreground: note("foreground"),
      confirmTarget: note("confirmTarget"),
      goToRide: () => void note("goToRide")(),
      cancel: () => {
        calls.push("cancel");
        store.update({ countdown: { phase: "cancelled", remainingMs: 0, endsAtMs: 0 } });
      },
      blur: () => void note("blur")(),
      tick: () => {
        ticks += 1;
        if (calls.at(-1) !== "tick") calls.push("tick");
      },
      connect: note("connect"),
      recover: note("recover"),
    };
  },
};

type CheckRow = [CheckId, CheckStatus, CheckReason, CheckRecovery?];

/** Every check passed, a verified workout with its first target, a ready trainer. */
const READY: readonly CheckRow[] = [
  ...CHECK_IDS.map((id): CheckRow => [id, "ok", "ready"]),
  ["heart-rate", "optional-skipped", "hr-skipped", "scan-hr"],
  ["safety", "info", "safety", "open-settings"],
];

const READY_FIELDS: PreflightPatch = {
  workoutName: "Tempo",
  content: {} as RideContent,
  ftp: { recordId: "ftp-1", ftpWatts: 250, source: "manual" },
  firstTargetWatts: 125,
  availableBytes: 1_000_000_000,
  trainerLabel: "KICKR",
  capabilities: {
    feature: {} as never,
    powerRange: { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 },
    batteryPercent: 80,
  },
  connectionGeneration: 1,
};

const candidate = (id: string, label: string, role: "trainer" | "heart-rate" = "trainer") => ({
  id,
  label,
  role,
  serviceUuids: [],
});

const NO_TRAINER: CheckRow[] = [
  ["trainer", "blocked", "trainer-missing", "scan"],
  ["control", "pending", "control-waiting"],
];

const STATES: Record<string, { checks: readonly CheckRow[]; fields: PreflightPatch }> = {
  scanning: { checks: NO_TRAINER, fields: { trainerLabel: null, scanning: "trainer" } },
  candidates: {
    checks: NO_TRAINER,
    fields: {
      trainerLabel: null,
      capabilities: null,
      trainerScanCompleted: true,
      trainerCandidates: [candidate("a", "X"), candidate("b", "X"), candidate("c", "X (2)")],
      heartRateCandidates: [candidate("h", "Strap", "heart-rate")],
    },
  },
  "no-candidates": {
    checks: NO_TRAINER,
    fields: { trainerLabel: null, capabilities: null, trainerScanCompleted: true },
  },
  remembered: {
    checks: NO_TRAINER,
    fields: { trainerLabel: null, remembered: { id: "r", label: "KICKR" } },
  },
  connecting: {
    checks: [["trainer", "pending", "trainer-connecting"], NO_TRAINER[1]!],
    fields: { trainerCandidates: [candidate("a", "X")] },
  },
  connected: { checks: [], fields: {} },
  blocked: {
    checks: [
      ["ftp", "blocked", "no-ftp", "open-settings"],
      ["storage", "blocked", "low-storage", "open-settings"],
      ["recording", "blocked", "recording-present", "discard-recording"],
    ],
    fields: { ftp: null, availableBytes: 10_000_000, firstTargetWatts: null },
  },
  "ble-off": {
    checks: [
      ["adapter", "blocked", "powered-off", "open-os-settings"],
      ["trainer", "blocked", "trainer-missing", "scan"],
    ],
    fields: { trainerLabel: null, trainerCandidates: [candidate("a", "X")] },
  },
  warnings: {
    checks: [
      ["heart-rate", "optional-lost", "hr-lost", "scan-hr"],
      ["notification", "warning", "notification-denied", "open-settings"],
    ],
    fields: {},
  },
  countdown: {
    checks: [],
    fields: { confirmed: true, countdown: { phase: "running", remainingMs: 2400, endsAtMs: 0 } },
  },
  "handed-over": { checks: [], fields: { confirmed: true, handedOver: true } },
};

function show(name: string): void {
  const store = stores.at(-1);
  const state = STATES[name];
  if (!store || !state) throw new Error(`no store or no state ${name}`);
  for (const [id, status, reason, recovery] of [...READY, ...state.checks]) {
    store.check(preflightCheck(id, status, reason, recovery));
  }
  store.update({ ...READY_FIELDS, ...state.fields });
}

/** The screen below the pre-ride route, saying where it is. */
function Probe() {
  const { name } = useRoute();
  return <div data-probe={name} />;
}

const { RootLayout, navigator } = loadRootLayout({
  location,
  history,
  backKeys: BackHandler,
  platform: "windows",
  splash: createDocumentSplash(document),
  startup: [],
  loadFonts: () => loadFontFaces(documentFontRegistry(document), FONT_FACES),
  fontsLog: () => {},
  ride: {
    subscribe: () => () => {},
    blocksNavigation: () => false,
    hidesTabBar: () => false,
    canShowRideStart: () => true,
  },
  account: { subscribe: () => () => {}, deleting: () => false },
  AccountGate: ({ children }) => children,
  screens: { "preflight/[versionId]": PreflightScreen, library: Probe },
});

Object.assign(window, {
  __preflight: {
    calls,
    ticks: () => ticks,
    show,
    stores,
    navigator,
    finishLoading() {
      loading = false;
      for (const listener of [...listeners]) listener();
    },
    setFtp(next: number) {
      ftpWatts = next;
      for (const listener of [...listeners]) listener();
    },
    setPhase(next: string) {
      phase = next;
      for (const listener of [...listeners]) listener();
    },
  },
});

createRoot(document.getElementById("root")!).render(
  <PreflightRouteHostProvider host={host}>
    <RootLayout />
  </PreflightRouteHostProvider>,
);
