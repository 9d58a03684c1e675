// The values the BLE session reports and the settings it runs on.
import type { ControlOutcome, SupportedPowerRange } from "./control-point";
import type { FitnessMachineFeature } from "./machine-feature";
import type { FitnessMachineStatus } from "./machine-status";
import type { HeartRateMeasurement } from "./heart-rate";
import type { IndoorBikeData } from "./indoor-bike-data";
import type { BleLogEntry } from "./ble-log";
import type { BleTransport, RememberedDevicePort, RememberedTrainer } from "./ble-transport";

export type BleRole = "trainer" | "heart-rate";

export interface BleCandidate {
  readonly id: string;
  readonly label: string;
  readonly role: BleRole;
  readonly serviceUuids: readonly string[];
}

export type AdapterState = "powered-on" | "permission-denied" | "powered-off" | "unsupported";
export type TrainerState =
  | "idle"
  | "connecting"
  | "discovering"
  | "ready"
  | "reconnect-wait"
  | "reconnect-exhausted"
  | "torn-down";
export type HeartRateState = "idle" | "connecting" | "ready";

export interface BleSessionState {
  readonly adapter: AdapterState;
  readonly trainer: TrainerState;
  readonly heartRate: HeartRateState;
  readonly scan: { readonly role: BleRole; readonly active: true } | null;
}

export type StartBlockedReason =
  | "fitness-machine-feature-unavailable"
  | "target-power-unsupported"
  | "supported-power-range-unavailable"
  | "control-point-unavailable";

export interface TrainerCapabilities {
  readonly feature?: FitnessMachineFeature;
  readonly powerRange?: SupportedPowerRange;
  readonly batteryPercent?: number;
  readonly startBlockedReason?: StartBlockedReason;
}

export interface ControlCommand {
  readonly bytes: Uint8Array;
  readonly opcode: number;
}

export type ConnectionStatus =
  "connected" | "disconnected" | "reconnect-attempt" | "reconnect-exhausted";

export type BleSessionEvent =
  | { readonly type: "state"; readonly state: BleSessionState }
  | { readonly type: "candidate"; readonly candidate: BleCandidate }
  | { readonly type: "scan-timeout"; readonly role: BleRole }
  | { readonly type: "trainer-capabilities"; readonly capabilities: TrainerCapabilities }
  | {
      readonly type: "connection";
      readonly role: BleRole;
      readonly status: ConnectionStatus;
      readonly connectionGeneration: number;
      readonly attempt?: number;
    }
  | {
      readonly type: "trainer-telemetry";
      readonly value: IndoorBikeData;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | {
      readonly type: "trainer-status";
      readonly value: FitnessMachineStatus;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | {
      readonly type: "heart-rate-telemetry";
      readonly value: HeartRateMeasurement;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | { readonly type: "control-result"; readonly outcome: ControlOutcome }
  | { readonly type: "restored"; readonly peripherals: readonly unknown[] };

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface BleSessionOptions {
  readonly reconnectAttempts?: number;
  readonly reconnectBackoffMs?: (attempt: number) => number;
  readonly controlTimeoutMs?: number;
  readonly scanTimeoutMs?: number;
}

export interface BleSessionDeps {
  readonly transport: BleTransport;
  /** Monotonic milliseconds. */
  readonly now: () => number;
  readonly timers: Timers;
  readonly storage?: RememberedDevicePort;
  readonly logger?: (entry: BleLogEntry) => void;
  readonly options?: BleSessionOptions;
}

export interface BleSession {
  state(): BleSessionState;
  candidates(role: BleRole): readonly BleCandidate[];
  capabilities(): TrainerCapabilities | undefined;
  subscribe(listener: (event: BleSessionEvent) => void): () => void;
  scan(role: BleRole, timeoutMs?: number): Promise<void>;
  stopScan(): Promise<void>;
  connectTrainer(candidate: BleCandidate, rememberScope?: string): Promise<void>;
  connectHeartRate(candidate: BleCandidate): Promise<void>;
  disconnectTrainer(): Promise<void>;
  disconnectHeartRate(): Promise<void>;
  retryReconnect(): void;
  loadRememberedTrainer(scope: string): Promise<RememberedTrainer | null>;
  clearRememberedTrainer(scope: string): Promise<void>;
  submitControl(command: ControlCommand): Promise<ControlOutcome>;
  releaseControlSafely(): Promise<ControlOutcome>;
  teardown(): Promise<void>;
}
