// A scriptable BLE session and port set for the pre-ride controller's tests.
import type {
  BleCandidate,
  BleSession,
  BleSessionEvent,
  BleSessionState,
  ControlOutcome,
  TrainerCapabilities,
} from "../../../ftms";
import { CAPABILITIES, staticPorts, VERSION_ID } from "../preflight/testing.fixture";
import type { RideClearance } from "../preflight";
import { DESKTOP_RIDE_NOTIFICATIONS } from "../session/ride-resources";
import type { TrainerLink } from "../session/ride-session";
import type { FinalizeAnswer, PreflightPorts, PreflightSession } from "./preflight-controller";
import type { PreflightTarget } from "./route-helpers";

export { VERSION_ID };

export const KICKR: BleCandidate = { id: "a".repeat(64), label: "KICKR", role: "trainer" } as never;
export const STRAP: BleCandidate = {
  id: "b".repeat(64),
  label: "HRM",
  role: "heart-rate",
} as never;

export const flush = async () => {
  for (let k = 0; k < 20; k++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
};

export function scriptedBle() {
  let state: BleSessionState = {
    adapter: "powered-on",
    trainer: "idle",
    heartRate: "idle",
    scan: null,
  };
  let capabilities: TrainerCapabilities | undefined;
  let generation = 0;
  const listeners = new Set<(event: BleSessionEvent) => void>();
  const calls: string[] = [];
  const controlTests: number[] = [];
  let controlAnswer: ControlOutcome["kind"] | "fail" = "indication";
  const success = (opcode: number): ControlOutcome =>
    ({ kind: "indication", requestOpcode: opcode, result: "success" }) as ControlOutcome;
  const emit = (event: BleSessionEvent) => listeners.forEach((listener) => listener(event));
  const set = (patch: Partial<BleSessionState>) => {
    state = { ...state, ...patch };
    emit({ type: "state", state });
  };
  let remembered: { id: string; label: string } | null = null;
  const ble = {
    state: () => state,
    capabilities: () => capabilities,
    candidates: () => [],
    subscribe(listener: (event: BleSessionEvent) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    async scan(role: string, ms: number) {
      calls.push(`scan ${role} ${ms}`);
    },
    async stopScan() {
      calls.push("stopScan");
    },
    async connectTrainer(candidate: BleCandidate, scope: string) {
      calls.push(`connectTrainer ${candidate.label} ${scope}`);
      connect();
    },
    async connectHeartRate(candidate: BleCandidate) {
      calls.push(`connectHeartRate ${candidate.label}`);
      set({ heartRate: "ready" });
    },
    async disconnectTrainer() {
      calls.push("disconnectTrainer");
    },
    async disconnectHeartRate() {
      calls.push("disconnectHeartRate");
      set({ heartRate: "idle" });
    },
    retryReconnect() {
      calls.push("retryReconnect");
    },
    async loadRememberedTrainer() {
      return remembered;
    },
    async clearRememberedTrainer(scope: string) {
      calls.push(`clearRemembered ${scope}`);
      remembered = null;
    },
    async submitControl(command: { opcode: number }) {
      controlTests.push(generation);
      if (controlAnswer === "fail") throw new Error("write failed");
      if (controlAnswer === "timeout") return { kind: "timeout", requestOpcode: command.opcode };
      return success(command.opcode);
    },
    async releaseControlSafely() {
      return success(8);
    },
    async teardown() {},
  };
  function connect() {
    generation++;
    capabilities = CAPABILITIES;
    state = { ...state, trainer: "ready" };
    emit({ type: "trainer-capabilities", capabilities });
    emit({
      type: "connection",
      role: "trainer",
      status: "connected",
      connectionGeneration: generation,
    });
  }
  function drop() {
    state = { ...state, trainer: "reconnect-wait" };
    emit({
      type: "connection",
      role: "trainer",
      status: "disconnected",
      connectionGeneration: generation,
    });
  }
  return {
    ble: ble as unknown as BleSession,
    calls,
    controlTests,
    connect,
    drop,
    set,
    emit,
    listeners,
    answerControl: (kind: ControlOutcome["kind"] | "fail") => void (controlAnswer = kind),
    remember: (trainer: { id: string; label: string } | null) => void (remembered = trainer),
  };
}

export function preflightHarness(
  options: {
    clearance?: RideClearance | null;
    link?: TrainerLink | null;
    rideActive?: boolean;
  } = {},
) {
  const radio = scriptedBle();
  let clearance = options.clearance ?? null;
  let link = options.link ?? null;
  let now = 1000;
  let wall = 1_700_000_000_000;
  const navigations: PreflightTarget[] = [];
  const feedback: string[] = [];
  const calls: string[] = [];
  let detaches = 0;
  let finalizeAnswer: FinalizeAnswer = { kind: "finalized", rideId: "ride-1" };
  let discardFails = false;
  const session: PreflightSession = {
    ble: radio.ble,
    notifications: DESKTOP_RIDE_NOTIFICATIONS,
    ride: { isActive: () => options.rideActive === true },
    getClearance: () => clearance,
    setClearance: (next) => void (clearance = next),
    getTrainerLink: () => link,
    setTrainerLink: (next) => void (link = next),
  };
  const ports: PreflightPorts = {
    ...staticPorts({
      inspectRecording: async () => ({ kind: "none" }),
    }),
    host: {
      attach: async () => ({ session, detach: () => void detaches++ }),
    },
    finalizeRecording: async () => finalizeAnswer,
    discardRecording: async (id) => {
      calls.push(`discard ${id}`);
      if (discardFails) throw new Error("not discarded");
    },
    checkBlePermissions: async () => "not-applicable",
    requestBlePermissions: async () => {
      calls.push("requestPermission");
      return "not-applicable";
    },
    notificationContent: () => null,
    now: () => now,
    wallNow: () => wall,
    haptic: (n) => void feedback.push(`haptic ${n}`),
    announce: (n) => void feedback.push(`announce ${n}`),
    openOsSettings: () => void calls.push("openOsSettings"),
    navigate: (target) => void navigations.push(target),
  };
  return {
    radio,
    ports,
    session,
    navigations,
    feedback,
    calls,
    detaches: () => detaches,
    clearance: () => clearance,
    link: () => link,
    advance: (ms: number) => {
      now += ms;
      wall += ms;
    },
    wallNow: () => wall,
    finalizeAnswers: (answer: FinalizeAnswer) => void (finalizeAnswer = answer),
    failDiscard: () => void (discardFails = true),
  };
}
