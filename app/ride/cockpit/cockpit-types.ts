// The cockpit's values: the ride status the controller reports, the store snapshot the screens
// read, the intents a control asks for, and the view the ride screen draws.
import type { EngineEvent, EngineState, RideMetricsSnapshot } from "../../../domain/engine";

export type RideFailure = "trainer" | "recording" | "runtime" | "preflight" | "target-changed";
export type RidePersistence = "idle" | "saving" | "sealed" | "finalized" | "discarded" | "failed";

export interface RideStatus {
  /** True while the controller starts a ride or has protected work in flight. */
  readonly busy: boolean;
  readonly failure: RideFailure | null;
  readonly persistence: RidePersistence;
  /** The finalized ride's id. */
  readonly rideId: string | null;
}

export interface TraceEntry {
  readonly powerWatts: number | null;
  readonly targetWatts: number;
}

export interface SeekPreview {
  readonly tick: number;
  /** Store now when the preview was made. */
  readonly atMs: number;
  /** The target lies before the current tick. */
  readonly back: boolean;
}

export interface RingEntry {
  readonly connectionGeneration: number;
  readonly powerWatts: number;
  readonly receiptMonotonicMs: number;
  readonly cadenceRpm?: number;
}

export interface CockpitSnapshot {
  readonly engine: EngineState | null;
  /** Shared between snapshots and grown in place: read-only for readers, versioned below. */
  readonly actualByTick: readonly (number | null)[];
  readonly actualVersion: number;
  readonly trace: readonly TraceEntry[];
  readonly seekPreview: SeekPreview | null;
  readonly ring: readonly RingEntry[];
  readonly hr: number | null;
  readonly hrReceiptMonotonicMs: number | null;
  readonly metrics: RideMetricsSnapshot | null;
  readonly nowMonotonicMs: number;
  readonly rideStatus: RideStatus;
}

export interface TrainerTelemetry {
  readonly connectionGeneration: number;
  readonly receiptMonotonicMs: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
}

export interface HeartRateTelemetry {
  readonly receiptMonotonicMs: number;
  readonly heartRateBpm: number;
}

export type CockpitTelemetry = TrainerTelemetry | HeartRateTelemetry;

type WithoutTime<T> = T extends unknown ? Omit<T, "monotonicMs"> : never;
export type UntimedEngineEvent = WithoutTime<EngineEvent>;

/**
 * An engine event without its time, a confirmation quoting the target the rider saw, or a seek
 * preview, which the controller answers through the store instead of the engine.
 */
export type CockpitIntent =
  | UntimedEngineEvent
  | { readonly kind: "confirmResume" | "confirmErgOn"; readonly expectedTargetWatts: number }
  | { readonly kind: "previewSeek"; readonly tick: number | null };

export const COCKPIT_CONTROL_IDS = [
  "start",
  "pause",
  "intensity-down",
  "intensity-up",
  "erg-off",
  "erg-on",
  "confirm-erg-on",
  "resume",
  "confirm-resume",
  "rewind-interval",
  "skip-interval",
  "cancel-seek",
  "confirm-seek",
  "end",
  "continue",
  "save-ended-early",
  "discard",
] as const;
export type CockpitControlId = (typeof COCKPIT_CONTROL_IDS)[number];

export interface CockpitControl {
  readonly id: CockpitControlId;
  readonly intent: CockpitIntent;
  readonly enabled: boolean;
  /** Drawn as the accented main action. */
  readonly primary: boolean;
}

export type CockpitState =
  | "no-workout"
  | "not-found"
  | "no-ftp"
  | "not-connected"
  | "preflight"
  | "countdown"
  | "riding"
  | "erg-off"
  | "paused"
  | "reconnecting"
  | "ending"
  | "finalized"
  | "discarded";

export type CockpitTrainer = "unknown" | "none" | "connected" | "control-lost" | "disconnected";

export interface CockpitInterval {
  /** 1-based. */
  readonly index: number;
  readonly count: number;
  readonly targetWatts: number | null;
  readonly targetFtpPercent: number;
  readonly endsInSeconds: number;
  readonly ramp: boolean;
}

export interface CockpitNextInterval {
  readonly targetWatts: number | null;
  readonly targetFtpPercent: number;
  readonly durationSeconds: number;
}

export interface CockpitSeek {
  readonly tick: number;
  readonly back: boolean;
  readonly seconds: number;
  readonly interval: {
    readonly index: number;
    readonly count: number;
    readonly targetFtpPercent: number;
    readonly ramp: boolean;
  } | null;
}

export interface CockpitView {
  readonly state: CockpitState;
  readonly terminal: boolean;
  readonly countdownSecondsLeft: number | null;
  readonly targetWatts: number | null;
  readonly confirmationTargetWatts: number | null;
  readonly intensityPercent: number;
  readonly rideStatus: RideStatus;
  readonly targetFtpPercent: number | null;
  readonly power3s: number | null;
  readonly cadence: number | null;
  readonly heartRate: number | null;
  readonly elapsedSeconds: number;
  readonly remainingSeconds: number;
  readonly currentInterval: CockpitInterval | null;
  readonly nextInterval: CockpitNextInterval | null;
  readonly instruction: { readonly text: string; readonly fresh: boolean };
  readonly transition: { readonly inSeconds: number; readonly deltaWatts: number | null } | null;
  readonly zone: number | null;
  readonly targetStatus: {
    readonly kind: "on-target" | "above" | "below";
    readonly watts: number;
  } | null;
  readonly trace: readonly (number | null)[];
  readonly heartRateConnected: boolean;
  readonly seekable: boolean;
  readonly seek: CockpitSeek | null;
  readonly trainer: CockpitTrainer;
  readonly controls: readonly CockpitControl[];
  readonly secondary: {
    readonly np: number | null;
    readonly intensityFactor: number | null;
    readonly tss: number | null;
    readonly kilojoules: number | null;
  } | null;
}
