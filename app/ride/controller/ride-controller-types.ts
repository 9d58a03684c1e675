// What the ride controller is built from: the ride session's parts it drives, the journal, the
// finalizer, the cockpit, and the clocks and timers it is given.
import type { BleSession } from "../../../ftms/ble-session-types";
import type { EngineState } from "../../../domain/engine";
import type { RideJournal } from "../../../domain/journal";
import type { RideContent } from "../../../domain/content/ride-content";
import type { CockpitIntent, CockpitStore, RideFailure } from "../cockpit";
import type { RideClearance } from "../preflight/clearance";

/** The trainer the session is connected to; the generation is unknown while it connects. */
export interface TrainerLink {
  readonly label: string;
  readonly connectionGeneration: number | null;
}

export interface BackgroundRuntimePort {
  rideActive(copy?: unknown): Promise<void>;
  rideEnded(): Promise<void>;
}

export interface RideSessionPort {
  readonly ble: BleSession;
  readonly runtime: BackgroundRuntimePort;
  getClearance(): RideClearance | null;
  setClearance(clearance: RideClearance | null): void;
  getTrainerLink(): TrainerLink | null;
}

/** The finalizer's answer as the controller reads it: a ride id, or anything else. */
export type FinalizeAnswer =
  | { readonly kind: "finalized"; readonly rideId: string }
  | { readonly kind: "failed"; readonly reason: string }
  | { readonly kind: "none" }
  | { readonly kind: "not-sealed" };

export interface RideFinalizerPort {
  finalizePendingRide(recordingId: string): Promise<FinalizeAnswer>;
}

export interface ControllerTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface RideDiagnostic {
  readonly event: "ride-state" | "ride-failure" | "ride-results";
  readonly phase: EngineState["phase"] | "idle";
  readonly failure: RideFailure | null;
  readonly results?: string;
}

export interface RideControllerOptions {
  readonly session: RideSessionPort;
  readonly journal: RideJournal;
  readonly finalizer: RideFinalizerPort;
  readonly store: CockpitStore;
  /** Monotonic milliseconds. */
  readonly now: () => number;
  readonly wallNow: () => number;
  readonly timers: ControllerTimers;
  readonly notificationContent: (trainerless: boolean) => unknown;
  readonly onDiagnostic?: (record: RideDiagnostic) => void;
}

export interface RideController {
  start(content: RideContent): Promise<void>;
  dispatch(intent: CockpitIntent): Promise<void>;
  roadSupported(): boolean;
  enableRoad(contentHash: string, grades: readonly number[]): void;
  roadGrade(): number | null;
  engine(): EngineState | null;
  isActive(): boolean;
  stopFromNotification(): void;
  retryResults(): Promise<void>;
  settled(): Promise<void>;
  teardown(): Promise<void>;
}
