// The dock's controls for each cockpit state, with the rules that enable them. The controls only
// name an intent; the ride controller decides what it does.
import { INTENSITY_MAX_PERCENT, INTENSITY_MIN_PERCENT } from "../../../domain/engine";
import type {
  CockpitControl,
  CockpitControlId,
  CockpitIntent,
  CockpitSeek,
  CockpitState,
  CockpitTrainer,
} from "./cockpit-types";

export interface CockpitControlsInput {
  readonly state: CockpitState;
  /** The engine's set intensity; 100 without an engine. */
  readonly intensity: number;
  readonly pending: "resume" | "erg-on" | null;
  readonly trainer: CockpitTrainer;
  readonly countdownRunning: boolean;
  readonly assessmentLocked: boolean;
  readonly activeWorkoutSeconds: number;
  readonly confirmationTarget: number | null;
  readonly jumps: { readonly back: number | null; readonly forward: number | null };
  readonly recordingFailed: boolean;
  readonly seekTick: number | null;
}

const INTENSITY_STEP = 5;

function control(
  id: CockpitControlId,
  intent: CockpitIntent,
  enabled: boolean,
  primary = false,
): CockpitControl {
  return Object.freeze({ id, intent: Object.freeze(intent), enabled, primary });
}

export function selectCockpitControls(input: CockpitControlsInput): readonly CockpitControl[] {
  const ready = input.trainer === "connected" || input.trainer === "none";
  const resumable = ready || input.trainer === "control-lost";
  const quietClock = !input.countdownRunning;
  const quote = input.confirmationTarget ?? 0;
  const canQuote = ready && quietClock && input.confirmationTarget !== null;

  const pause = () => control("pause", { kind: "manualPause" }, true);
  const jumps = () => [
    control(
      "rewind-interval",
      { kind: "previewSeek", tick: input.jumps.back },
      input.jumps.back !== null,
    ),
    control(
      "skip-interval",
      { kind: "previewSeek", tick: input.jumps.forward },
      input.jumps.forward !== null,
    ),
  ];
  const seekPair = () =>
    input.seekTick === null
      ? []
      : [
          control("cancel-seek", { kind: "previewSeek", tick: null }, true),
          control("confirm-seek", { kind: "seekTo", tick: input.seekTick }, true),
        ];
  const end = () => control("end", { kind: "requestEnd" }, true);
  const endWhenRecordingFailed = () => (input.recordingFailed ? [end()] : []);

  switch (input.state) {
    case "no-workout":
    case "not-found":
    case "no-ftp":
    case "not-connected":
      return Object.freeze([control("start", { kind: "start" }, false, true)]);
    case "preflight":
      return Object.freeze([control("start", { kind: "start" }, ready, true)]);
    case "countdown":
    case "finalized":
    case "discarded":
      return Object.freeze([]);
    case "riding": {
      const tunable = !input.assessmentLocked;
      return Object.freeze([
        pause(),
        control(
          "intensity-down",
          { kind: "adjustIntensity", deltaPercent: -INTENSITY_STEP },
          tunable && input.intensity > INTENSITY_MIN_PERCENT,
        ),
        control(
          "intensity-up",
          { kind: "adjustIntensity", deltaPercent: INTENSITY_STEP },
          tunable && input.intensity < INTENSITY_MAX_PERCENT,
        ),
        ...(input.trainer === "none" ? [] : [control("erg-off", { kind: "requestErgOff" }, true)]),
        ...jumps(),
        ...seekPair(),
        ...endWhenRecordingFailed(),
      ]);
    }
    case "erg-off":
      return Object.freeze([
        pause(),
        input.pending === "erg-on"
          ? control(
              "confirm-erg-on",
              { kind: "confirmErgOn", expectedTargetWatts: quote },
              canQuote,
              true,
            )
          : control("erg-on", { kind: "requestErgOn" }, ready && quietClock),
        ...jumps(),
        ...seekPair(),
        ...endWhenRecordingFailed(),
      ]);
    case "paused":
    case "reconnecting":
      return Object.freeze([
        input.pending === "resume"
          ? control(
              "confirm-resume",
              { kind: "confirmResume", expectedTargetWatts: quote },
              canQuote,
              true,
            )
          : control("resume", { kind: "requestResume" }, resumable && quietClock),
        end(),
      ]);
    case "ending":
      return Object.freeze([
        control("continue", { kind: "endChoice", choice: "continue" }, true),
        control(
          "save-ended-early",
          { kind: "endChoice", choice: "save-ended-early" },
          input.activeWorkoutSeconds > 0,
          true,
        ),
        control("discard", { kind: "endChoice", choice: "discard" }, true),
      ]);
  }
}

const ENABLED_WHILE_BUSY: ReadonlySet<CockpitControlId> = new Set([
  "pause",
  "end",
  "erg-off",
  "continue",
  "save-ended-early",
  "discard",
]);
const ENABLED_AFTER_RECORDING_FAILED: ReadonlySet<CockpitControlId> = new Set([
  "end",
  "continue",
  "save-ended-early",
  "discard",
]);

/** While the controller is busy, or after the recording failed, only the ways out stay enabled. */
export function gateControls(
  controls: readonly CockpitControl[],
  gates: { readonly busy: boolean; readonly recordingFailed: boolean },
): readonly CockpitControl[] {
  if (!gates.busy && !gates.recordingFailed) return controls;
  return Object.freeze(
    controls.map((item) => {
      const passes =
        (!gates.busy || ENABLED_WHILE_BUSY.has(item.id)) &&
        (!gates.recordingFailed || ENABLED_AFTER_RECORDING_FAILED.has(item.id));
      return passes || !item.enabled ? item : Object.freeze({ ...item, enabled: false });
    }),
  );
}

/** Acting on this control throws ridden data away. */
export function controlLosesData(
  control: CockpitControl,
  seek: Pick<CockpitSeek, "back"> | null,
): boolean {
  if (control.id === "discard") return true;
  return control.id === "confirm-seek" && seek !== null && seek.back;
}
