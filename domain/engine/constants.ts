// The training engine's fixed numbers and its closed lists of names.

export const ENGINE_COUNTDOWN_MS = 3000;
export const TRAINER_SILENCE_PAUSE_MS = 5000;
export const INTENSITY_MIN_PERCENT = 50;
export const INTENSITY_MAX_PERCENT = 150;
export const INTENSITY_STEP_PERCENT = 5;
export const TARGET_KEEPALIVE_SECONDS = 5;
export const ENGINE_SNAPSHOT_SCHEMA_VERSION = 1;

/** Within this many seconds of a step's start, a rewind goes back to the step before. */
export const REWIND_LEAD_SECONDS = 3;

export const ENGINE_PHASES = Object.freeze([
  "preflight",
  "countdown",
  "riding",
  "erg-off",
  "manual-pause",
  "reconnecting",
  "ending",
  "finalized",
  "discarded",
] as const);
export type EnginePhase = (typeof ENGINE_PHASES)[number];

export const ENGINE_END_CHOICES = Object.freeze([
  "continue",
  "save-ended-early",
  "discard",
] as const);
export type EngineEndChoice = (typeof ENGINE_END_CHOICES)[number];

export const ENGINE_REJECTION_CODES = Object.freeze([
  "illegal-phase",
  "duplicate",
  "stale-generation",
  "out-of-range",
  "not-confirmable",
] as const);
export type EngineRejectionCode = (typeof ENGINE_REJECTION_CODES)[number];

export const ENGINE_BOOKKEEPING_EVENTS = Object.freeze([
  "trainerConnected",
  "trainerControlGranted",
  "trainerControlLost",
  "trainerLost",
  "hrConnected",
  "hrLost",
] as const);

export const ENGINE_TRAINER_INTENTS = Object.freeze([
  "request-control",
  "start-resume",
  "set-target-power",
  "stop",
  "pause",
] as const);
export type EngineTrainerIntent = (typeof ENGINE_TRAINER_INTENTS)[number];

export const ENGINE_JOURNAL_EVENTS = Object.freeze([
  "ride-started",
  "countdown-finished",
  "paused",
  "resumed",
  "erg-off",
  "erg-on",
  "intensity-changed",
  "intensity-lock-engaged",
  "intensity-lock-released",
  "target-changed",
  "jumped",
  "control-lost",
  "control-regained",
  "reconnect-started",
  "ended",
  "discarded",
  "resumed-from-snapshot",
] as const);
export type EngineJournalEventName = (typeof ENGINE_JOURNAL_EVENTS)[number];

/** Every event kind `applyEngineEvent` knows. */
export const ENGINE_EVENT_KINDS = Object.freeze([
  "start",
  "manualPause",
  "requestResume",
  "confirmResume",
  "requestErgOff",
  "requestErgOn",
  "confirmErgOn",
  "adjustIntensity",
  "skipInterval",
  "rewindInterval",
  "seekTo",
  "requestEnd",
  "endChoice",
  "discard",
  "trainerSample",
  "hrSample",
  "trainerConnected",
  "trainerControlGranted",
  "trainerControlLost",
  "trainerLost",
  "hrConnected",
  "hrLost",
  "advanceTo",
] as const);
export type EngineEventKind = (typeof ENGINE_EVENT_KINDS)[number];
