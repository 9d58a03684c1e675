// The page's Bluetooth logic over a transport: scanning, trainer and strap connections with
// their telemetry, the control point queue, trainer reconnects and teardown. Every step that
// waits re-checks its attempt counter, generation and the torn-down flag afterwards, so the
// latest request wins over late completions.
import type { BleLogEntry, BleLogOperation } from "./ble-log";
import { releaseControl } from "./ble-release";
import type {
  AdapterState,
  BleCandidate,
  BleRole,
  BleSession,
  BleSessionDeps,
  BleSessionEvent,
  BleSessionState,
  ControlCommand,
  TrainerCapabilities,
} from "./ble-session-types";
import type { Unsubscribe } from "./ble-transport";
import { SCAN_SERVICE, candidateFrom } from "./ble-candidate";
import { readTrainerCapabilities } from "./trainer-capabilities";
import { decodeControlPointIndication, type ControlOutcome } from "./control-point";
import { createControlQueue } from "./control-queue";
import { decodeHeartRateMeasurement } from "./heart-rate";
import { decodeIndoorBikeData } from "./indoor-bike-data";
import { decodeFitnessMachineStatus } from "./machine-status";
import {
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  HEART_RATE_MEASUREMENT_UUID,
  HEART_RATE_SERVICE_UUID,
  INDOOR_BIKE_DATA_UUID,
} from "./uuids";

export const DEFAULT_SESSION_OPTIONS = {
  reconnectAttempts: 3,
  reconnectBackoffMs: (attempt: number) => 1000 * attempt,
  controlTimeoutMs: 5000,
  scanTimeoutMs: 10000,
} as const;

const TORN_DOWN = "BLE session is torn down.";
const REQUESTS_TORN_DOWN = "BLE session torn down.";
const DROPPED = "Trainer disconnected before control completed.";

const ADAPTER_WORDS: ReadonlyMap<string, AdapterState> = new Map([
  ["powered-on", "powered-on"],
  ["unauthorized", "permission-denied"],
  ["powered-off", "powered-off"],
  ["unsupported", "unsupported"],
]);

function sameState(a: BleSessionState, b: BleSessionState): boolean {
  return (
    a.adapter === b.adapter &&
    a.trainer === b.trainer &&
    a.heartRate === b.heartRate &&
    a.scan?.role === b.scan?.role &&
    a.scan?.active === b.scan?.active
  );
}

export function createBleSession(deps: BleSessionDeps): BleSession {
  const { transport, now, timers, storage, logger } = deps;
  const options = { ...DEFAULT_SESSION_OPTIONS, ...deps.options };

  let state: BleSessionState = {
    adapter: "powered-on",
    trainer: "idle",
    heartRate: "idle",
    scan: null,
  };
  const subscribers: ((event: BleSessionEvent) => void)[] = [];
  const candidateLists: Record<BleRole, BleCandidate[]> = { trainer: [], "heart-rate": [] };
  let tornDown = false;
  let teardownDone: Promise<void> | null = null;

  let scanTimer: unknown = null;
  let scanSeq = 0;

  // Trainer.
  let trainer: { candidate: BleCandidate; scope: string | undefined } | null = null;
  let trainerId: string | null = null;
  let trainerAttempt = 0;
  let generation = 0;
  let linkLive = false;
  let controlPointSubscribed = false;
  let capabilities: TrainerCapabilities | undefined;
  let trainerCleanups: Unsubscribe[] = [];
  let reconnectTimer: unknown = null;
  let pendingAttempt: number | null = null;

  // Heart-rate strap.
  let strap: BleCandidate | null = null;
  let strapId: string | null = null;
  let strapAttempt = 0;
  let strapGeneration = 0;
  let strapCleanups: Unsubscribe[] = [];

  function log(entry: BleLogEntry): void {
    if (!logger) return;
    try {
      logger(entry);
    } catch {
      // Diagnostics never break the session.
    }
  }

  function logError(operation: BleLogOperation, role?: BleRole): void {
    log(
      role
        ? { event: "operation-error", operation, role }
        : { event: "operation-error", operation },
    );
  }

  function emit(event: BleSessionEvent): void {
    for (const listener of [...subscribers]) {
      try {
        listener(event);
      } catch {
        // One subscriber's failure does not reach the others or the session.
      }
    }
  }

  function setState(change: Partial<BleSessionState>): void {
    const next = { ...state, ...change };
    if (sameState(state, next)) return;
    state = next;
    log({ event: "state-change", state: next.trainer });
    emit({ type: "state", state: next });
  }

  function runAll(cleanups: Unsubscribe[]): void {
    for (const cleanup of cleanups) {
      try {
        cleanup();
      } catch {
        // A callback that can no longer be removed has nothing left to reach.
      }
    }
  }

  function runTrainerCleanups(): void {
    const cleanups = trainerCleanups;
    trainerCleanups = [];
    runAll(cleanups);
  }

  function runStrapCleanups(): void {
    const cleanups = strapCleanups;
    strapCleanups = [];
    runAll(cleanups);
  }

  // Scanning.

  function clearScanTimer(): void {
    if (scanTimer !== null) timers.clearTimeout(scanTimer);
    scanTimer = null;
  }

  function clearScanState(): void {
    clearScanTimer();
    scanSeq += 1;
    setState({ scan: null });
  }

  async function stopTransportScanLogged(): Promise<void> {
    try {
      await transport.stopScan();
    } catch {
      logError("scan-stop");
    }
  }

  /** Before a connect: no scan may be running, or the host's own search would be refused. */
  async function stopAnyScan(): Promise<void> {
    clearScanState();
    try {
      await transport.stopScan();
    } catch {
      // Nothing to stop, or the host already stopped it.
    }
  }

  function applyAdapterWord(word: string): AdapterState | undefined {
    const mapped = ADAPTER_WORDS.get(word);
    if (mapped) setState({ adapter: mapped });
    return mapped;
  }

  async function scan(role: BleRole, timeoutMs?: number): Promise<void> {
    if (tornDown) throw new Error(TORN_DOWN);
    const word = await transport.state();
    if (tornDown) return;
    applyAdapterWord(word);
    if (word !== "powered-on") {
      if (word !== "unknown") {
        clearScanState();
        await stopTransportScanLogged();
      }
      return;
    }
    await stopAnyScan();
    if (tornDown) return;
    const seq = ++scanSeq;
    candidateLists[role] = [];
    setState({ scan: { role, active: true } });
    const stillScanning = () => !tornDown && seq === scanSeq && state.scan?.role === role;
    try {
      await transport.startScan([SCAN_SERVICE[role]], (error, device) => {
        if (error || !device || !stillScanning()) return;
        const list = candidateLists[role];
        if (list.some((c) => c.id === device.id)) return;
        const candidate = candidateFrom(device, role);
        list.push(candidate);
        emit({ type: "candidate", candidate });
      });
    } catch (error) {
      if (seq === scanSeq) clearScanState();
      logError("scan-start", role);
      await stopTransportScanLogged();
      throw error;
    }
    if (!stillScanning()) return;
    scanTimer = timers.setTimeout(() => {
      if (!stillScanning()) return;
      scanTimer = null;
      clearScanState();
      void stopTransportScanLogged();
      emit({ type: "scan-timeout", role });
    }, timeoutMs ?? options.scanTimeoutMs);
  }

  async function stopScan(): Promise<void> {
    clearScanState();
    await transport.stopScan();
  }

  // Control point queue.

  const queue = createControlQueue({
    now,
    timers,
    timeoutMs: options.controlTimeoutMs,
    targetId: () => trainerId,
    write: (id, bytes) =>
      transport.write(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, bytes),
    halted: () => tornDown,
    onOutcome: (outcome) => emit({ type: "control-result", outcome }),
    onWriteError: (_error, opcode) =>
      log({ event: "operation-error", operation: "write", role: "trainer", opcode }),
  });

  function submitControl(command: ControlCommand): Promise<ControlOutcome> {
    if (state.trainer !== "ready" || !trainer) {
      return Promise.reject(new Error("Trainer is not ready."));
    }
    if (!controlPointSubscribed) {
      return Promise.reject(new Error("FTMS control point is unavailable."));
    }
    if (!command || !(command.bytes instanceof Uint8Array)) {
      return Promise.reject(new Error("Invalid control command."));
    }
    return queue.submit(command);
  }

  // Trainer connection.

  function markControlPointUnavailable(): void {
    controlPointSubscribed = false;
    capabilities = { ...capabilities, startBlockedReason: "control-point-unavailable" };
    emit({ type: "trainer-capabilities", capabilities });
  }

  function registerTrainerMonitors(id: string, gen: number): void {
    const live = () => !tornDown && gen === generation && linkLive;
    try {
      trainerCleanups.push(
        transport.monitor(
          id,
          FITNESS_MACHINE_SERVICE_UUID,
          FITNESS_MACHINE_CONTROL_POINT_UUID,
          (error, value) => {
            if (!live()) return;
            if (error || !value || value.length === 0) {
              logError("monitor", "trainer");
              markControlPointUnavailable();
              return;
            }
            const decoded = decodeControlPointIndication(value);
            if (decoded.ok) queue.indication(decoded.value);
          },
        ),
      );
      controlPointSubscribed = true;
    } catch {
      logError("monitor", "trainer");
      markControlPointUnavailable();
    }
    const telemetry: [string, (bytes: Uint8Array) => BleSessionEvent | null][] = [
      [
        INDOOR_BIKE_DATA_UUID,
        (bytes) => {
          const d = decodeIndoorBikeData(bytes);
          return d.ok
            ? {
                type: "trainer-telemetry",
                value: d.value,
                receiptMonotonicMs: now(),
                connectionGeneration: gen,
              }
            : null;
        },
      ],
      [
        FITNESS_MACHINE_STATUS_UUID,
        (bytes) => {
          const d = decodeFitnessMachineStatus(bytes);
          return d.ok
            ? {
                type: "trainer-status",
                value: d.value,
                receiptMonotonicMs: now(),
                connectionGeneration: gen,
              }
            : null;
        },
      ],
    ];
    for (const [characteristic, toEvent] of telemetry) {
      try {
        trainerCleanups.push(
          transport.monitor(id, FITNESS_MACHINE_SERVICE_UUID, characteristic, (error, value) => {
            if (!live() || error || !value) return;
            const event = toEvent(value);
            if (event) emit(event);
          }),
        );
      } catch {
        logError("monitor", "trainer");
      }
    }
  }

  async function connectProcedure(reconnect: boolean): Promise<void> {
    runTrainerCleanups();
    clearReconnectTimer();
    const attempt = ++trainerAttempt;
    linkLive = false;
    controlPointSubscribed = false;
    setState({ trainer: "connecting" });
    const chosen = trainer!;
    const id = chosen.candidate.id;
    const current = () => !tornDown && attempt === trainerAttempt;
    const abandon = () => transport.cancelConnection(id).catch(() => {});
    try {
      await transport.connect(id);
      if (!current()) return void (await abandon());
      const gen = ++generation;
      trainerId = id;
      linkLive = true;
      setState({ trainer: "discovering" });
      await transport.discoverAll(id);
      if (!current()) return void (await abandon());
      registerTrainerMonitors(id, gen);
      trainerCleanups.push(transport.onDeviceDisconnected(id, () => onTrainerDrop(gen)));
      const stillOn = () => current() && linkLive;
      const read = await readTrainerCapabilities(transport, id, {
        current: stillOn,
        controlPointSubscribed: () => controlPointSubscribed,
        onReadError: () => logError("read", "trainer"),
      });
      if (!read || !stillOn()) return;
      if (!reconnect && storage && chosen.scope) {
        try {
          await storage.save(chosen.scope, { id, label: chosen.candidate.label });
        } catch (error) {
          if (current()) throw error;
        }
        if (!stillOn()) return;
      }
      capabilities = read;
      emit({ type: "trainer-capabilities", capabilities: read });
      pendingAttempt = null;
      setState({ trainer: "ready" });
      emit({ type: "connection", role: "trainer", status: "connected", connectionGeneration: gen });
    } catch (error) {
      if (!current()) return;
      linkLive = false;
      trainerId = null;
      runTrainerCleanups();
      await abandon();
      throw error;
    }
  }

  async function connectTrainer(candidate: BleCandidate, rememberScope?: string): Promise<void> {
    if (tornDown) throw new Error(TORN_DOWN);
    await stopAnyScan();
    if (tornDown) throw new Error(TORN_DOWN);
    if (trainer && trainer.candidate.id === candidate.id && state.trainer === "ready") {
      trainer.scope = rememberScope;
      return;
    }
    if (trainer) await disconnectTrainer();
    trainer = { candidate, scope: rememberScope };
    try {
      await connectProcedure(false);
    } catch (error) {
      if (!tornDown) setState({ trainer: "idle" });
      logError("connect", "trainer");
      throw error;
    }
  }

  function onTrainerDrop(gen: number): void {
    if (tornDown || gen !== generation || !linkLive) return;
    linkLive = false;
    trainerId = null;
    runTrainerCleanups();
    queue.failAll(DROPPED);
    setState({ trainer: "reconnect-wait" });
    emit({
      type: "connection",
      role: "trainer",
      status: "disconnected",
      connectionGeneration: gen,
    });
    log({ event: "disconnect", role: "trainer" });
    scheduleReconnect(1);
  }

  function clearReconnectTimer(): void {
    if (reconnectTimer !== null) timers.clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }

  function scheduleReconnect(n: number): void {
    clearReconnectTimer();
    if (tornDown || !trainer) return;
    if (n > options.reconnectAttempts) {
      pendingAttempt = null;
      setState({ trainer: "reconnect-exhausted" });
      emit({
        type: "connection",
        role: "trainer",
        status: "reconnect-exhausted",
        connectionGeneration: generation,
      });
      return;
    }
    pendingAttempt = n;
    setState({ trainer: "reconnect-wait" });
    if (state.adapter !== "powered-on") return;
    reconnectTimer = timers.setTimeout(() => {
      reconnectTimer = null;
      if (tornDown || !trainer) return;
      if (state.adapter !== "powered-on") return scheduleReconnect(n);
      pendingAttempt = null;
      emit({
        type: "connection",
        role: "trainer",
        status: "reconnect-attempt",
        connectionGeneration: generation,
        attempt: n,
      });
      log({ event: "connect-attempt", role: "trainer", attempt: n });
      connectProcedure(true).catch(() => {
        if (tornDown) return;
        logError("connect", "trainer");
        scheduleReconnect(state.adapter === "powered-on" ? n + 1 : n);
      });
    }, options.reconnectBackoffMs(n));
  }

  function retryReconnect(): void {
    if (!trainer) return;
    if (state.trainer === "reconnect-wait" || state.trainer === "reconnect-exhausted") {
      scheduleReconnect(1);
    }
  }

  async function disconnectTrainer(): Promise<void> {
    if (tornDown) return;
    clearReconnectTimer();
    pendingAttempt = null;
    trainerAttempt += 1;
    linkLive = false;
    const id = trainerId ?? trainer?.candidate.id ?? null;
    trainer = null;
    trainerId = null;
    capabilities = undefined;
    controlPointSubscribed = false;
    runTrainerCleanups();
    queue.failAll(DROPPED);
    setState({ trainer: "idle" });
    log({ event: "disconnect", role: "trainer" });
    if (id !== null) await transport.cancelConnection(id);
  }

  // Heart-rate strap.

  async function connectHeartRate(candidate: BleCandidate): Promise<void> {
    if (tornDown) throw new Error(TORN_DOWN);
    await stopAnyScan();
    if (tornDown) throw new Error(TORN_DOWN);
    if (strap) await disconnectHeartRate();
    strap = candidate;
    const attempt = ++strapAttempt;
    const id = candidate.id;
    setState({ heartRate: "connecting" });
    const current = () => !tornDown && attempt === strapAttempt;
    const abandon = () => transport.cancelConnection(id).catch(() => {});
    try {
      await transport.connect(id);
      if (!current()) return void (await abandon());
      strapId = id;
      await transport.discoverAll(id);
      if (!current()) return void (await abandon());
      const gen = ++strapGeneration;
      strapCleanups.push(
        transport.monitor(
          id,
          HEART_RATE_SERVICE_UUID,
          HEART_RATE_MEASUREMENT_UUID,
          (error, value) => {
            if (!current() || error || !value) return;
            const decoded = decodeHeartRateMeasurement(value);
            if (!decoded.ok) return;
            emit({
              type: "heart-rate-telemetry",
              value: decoded.value,
              receiptMonotonicMs: now(),
              connectionGeneration: gen,
            });
          },
        ),
      );
      strapCleanups.push(
        transport.onDeviceDisconnected(id, () => {
          if (!current()) return;
          strapAttempt += 1;
          strap = null;
          strapId = null;
          runStrapCleanups();
          setState({ heartRate: "idle" });
          emit({
            type: "connection",
            role: "heart-rate",
            status: "disconnected",
            connectionGeneration: gen,
          });
          log({ event: "disconnect", role: "heart-rate" });
        }),
      );
      setState({ heartRate: "ready" });
      emit({
        type: "connection",
        role: "heart-rate",
        status: "connected",
        connectionGeneration: gen,
      });
    } catch (error) {
      if (!current()) return;
      strap = null;
      strapId = null;
      runStrapCleanups();
      setState({ heartRate: "idle" });
      await abandon();
      logError("connect", "heart-rate");
      throw error;
    }
  }

  async function disconnectHeartRate(): Promise<void> {
    if (tornDown) return;
    strapAttempt += 1;
    const id = strapId ?? strap?.id ?? null;
    strap = null;
    strapId = null;
    runStrapCleanups();
    setState({ heartRate: "idle" });
    log({ event: "disconnect", role: "heart-rate" });
    if (id !== null) await transport.cancelConnection(id);
  }

  // Adapter.

  const stopAdapterListener = transport.onStateChange((word) => {
    if (tornDown) return;
    const mapped = ADAPTER_WORDS.get(word);
    if (!mapped) return;
    // One transition: the adapter going away ends any scan with it.
    setState(mapped === "powered-on" ? { adapter: mapped } : { adapter: mapped, scan: null });
    if (mapped !== "powered-on") {
      clearScanState();
      void stopTransportScanLogged();
      clearReconnectTimer();
    } else if (state.trainer === "reconnect-wait" && pendingAttempt !== null) {
      scheduleReconnect(pendingAttempt);
    }
  });

  // Teardown.

  function teardown(): Promise<void> {
    if (teardownDone) return teardownDone;
    tornDown = true;
    clearScanTimer();
    clearReconnectTimer();
    pendingAttempt = null;
    trainerAttempt += 1;
    strapAttempt += 1;
    linkLive = false;
    const ids = [trainerId ?? trainer?.candidate.id, strapId ?? strap?.id].filter(
      (id): id is string => typeof id === "string",
    );
    trainer = null;
    trainerId = null;
    strap = null;
    strapId = null;
    controlPointSubscribed = false;
    queue.failAll(REQUESTS_TORN_DOWN);
    runTrainerCleanups();
    runStrapCleanups();
    runAll([stopAdapterListener]);
    scanSeq += 1;
    setState({ trainer: "torn-down", heartRate: "idle", scan: null });
    teardownDone = (async () => {
      await stopTransportScanLogged();
      await Promise.all(ids.map((id) => transport.cancelConnection(id).catch(() => {})));
      try {
        await transport.destroy();
      } catch {
        logError("destroy");
      }
      subscribers.length = 0;
    })();
    return teardownDone;
  }

  const session: BleSession = {
    state: () => state,
    candidates: (role) => [...candidateLists[role]],
    capabilities: () => capabilities,
    subscribe(listener) {
      subscribers.push(listener);
      return () => {
        const at = subscribers.indexOf(listener);
        if (at >= 0) subscribers.splice(at, 1);
      };
    },
    scan,
    stopScan,
    connectTrainer,
    connectHeartRate,
    disconnectTrainer,
    disconnectHeartRate,
    retryReconnect,
    async loadRememberedTrainer(scope) {
      return storage ? ((await storage.load(scope)) ?? null) : null;
    },
    async clearRememberedTrainer(scope) {
      if (storage) await storage.clear(scope);
    },
    submitControl,
    releaseControlSafely: () => releaseControl(session),
    teardown,
  };
  return session;
}
