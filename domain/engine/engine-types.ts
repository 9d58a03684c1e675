// The engine's values: its state, the events it takes, the effects it answers and the transition
// that carries them. All of them are frozen; every transition builds new ones.
import type { RideContent } from "../content/ride-content";
import type { RideOutcome } from "../records/value-lists";
import type {
  EngineEndChoice,
  EngineEventKind,
  EngineJournalEventName,
  EnginePhase,
  EngineRejectionCode,
} from "./constants";

export type PendingConfirmation = "resume" | "erg-on";

export interface EngineSkip {
  readonly fromTick: number;
  readonly toTick: number;
}

export interface PendingTrainerSample {
  readonly receiptMonotonicMs: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
}

export interface PendingHrSample {
  readonly receiptMonotonicMs: number;
  readonly heartRateBpm: number;
}

/** Field order is the stored form's order. */
export interface EngineState {
  readonly phase: EnginePhase;
  readonly outcome: RideOutcome | null;
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly trainerless: boolean;
  readonly startedAtWallMs: number;
  readonly activeWorkoutSeconds: number;
  readonly skips: readonly EngineSkip[];
  readonly lastMonotonicMs: number;
  readonly activeTimeAnchorMs: number | null;
  readonly activeMsIntoSecond: number;
  readonly intensityPercent: number;
  readonly pendingConfirmation: PendingConfirmation | null;
  readonly countdownEndsAtMs: number | null;
  readonly connectionGeneration: number;
  readonly trainerConnected: boolean;
  readonly controlGranted: boolean;
  readonly hrConnected: boolean;
  readonly lastTrainerEvidenceMs: number | null;
  readonly pendingTrainerSamples: readonly PendingTrainerSample[];
  readonly pendingHrSamples: readonly PendingHrSample[];
  readonly lastTargetWatts: number | null;
  readonly assessmentEligible: boolean;
  readonly lockedIntensityPercent: number | null;
}

/** One member per kind, so a switch on `kind` narrows. */
type EventBase<K extends EngineEventKind> = K extends EngineEventKind
  ? { readonly kind: K; readonly monotonicMs: number }
  : never;

type PlainEventKind =
  | "start"
  | "manualPause"
  | "requestResume"
  | "confirmResume"
  | "requestErgOff"
  | "requestErgOn"
  | "confirmErgOn"
  | "skipInterval"
  | "rewindInterval"
  | "requestEnd"
  | "discard"
  | "hrConnected"
  | "hrLost"
  | "advanceTo";

export type GenerationEventKind =
  "trainerConnected" | "trainerControlGranted" | "trainerControlLost" | "trainerLost";

export interface TrainerSampleEvent {
  readonly kind: "trainerSample";
  readonly monotonicMs: number;
  readonly receiptMonotonicMs: number;
  readonly connectionGeneration: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
}

export interface HrSampleEvent {
  readonly kind: "hrSample";
  readonly monotonicMs: number;
  readonly receiptMonotonicMs: number;
  readonly heartRateBpm: number;
}

/**
 * Events are read, not parsed: fields beyond these are ignored, and a wrong value is refused by the
 * transition rather than by a parser.
 */
export type EngineEvent =
  | EventBase<PlainEventKind>
  | (EventBase<"adjustIntensity"> & { readonly deltaPercent: number })
  | (EventBase<"seekTo"> & { readonly tick: number })
  | (EventBase<"endChoice"> & { readonly choice: EngineEndChoice })
  | (EventBase<GenerationEventKind> & { readonly generation: number })
  | TrainerSampleEvent
  | HrSampleEvent;

export type PlainJournalEventName = Exclude<
  EngineJournalEventName,
  | "intensity-changed"
  | "intensity-lock-engaged"
  | "intensity-lock-released"
  | "target-changed"
  | "jumped"
  | "ended"
>;

export type JournalEventEffect =
  | { readonly kind: "journalEvent"; readonly event: PlainJournalEventName }
  | {
      readonly kind: "journalEvent";
      readonly event: "intensity-changed" | "intensity-lock-engaged" | "intensity-lock-released";
      readonly percent: number;
    }
  | { readonly kind: "journalEvent"; readonly event: "target-changed"; readonly watts: number }
  | { readonly kind: "journalEvent"; readonly event: "jumped"; readonly activeSeconds: number }
  | { readonly kind: "journalEvent"; readonly event: "ended"; readonly outcome: RideOutcome };

export type TrainerIntentEffect =
  | {
      readonly kind: "trainerIntent";
      readonly intent: "request-control" | "start-resume" | "stop" | "pause";
    }
  | {
      readonly kind: "trainerIntent";
      readonly intent: "set-target-power";
      readonly targetWatts: number;
    };

/** Key order is the journal's byte order; an optional reading is absent, never null. */
export interface JournalSampleEffect {
  readonly kind: "journalSample";
  readonly workoutTick: number;
  readonly activeSecondOrdinal: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
  readonly receiptMonotonicMs?: number;
  readonly targetWatts: number;
  readonly intensityPercent: number;
  readonly ergOn: boolean;
}

export interface MetricsSampleEffect {
  readonly kind: "metricsSample";
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
}

export type EngineEffect =
  JournalEventEffect | TrainerIntentEffect | JournalSampleEffect | MetricsSampleEffect;

export interface EngineRejection {
  readonly code: EngineRejectionCode;
  readonly message: string;
}

export interface EngineTransition {
  readonly state: EngineState;
  readonly effects: readonly EngineEffect[];
  readonly rejection?: EngineRejection;
}
