// The rider's intents: pausing, the two-step resume and ERG re-entry, intensity, jumps, and the
// end question. Each checks its guards in order; the first failure answers.
import {
  ENGINE_COUNTDOWN_MS,
  ENGINE_END_CHOICES,
  INTENSITY_MAX_PERCENT,
  INTENSITY_MIN_PERCENT,
  INTENSITY_STEP_PERCENT,
} from "./constants";
import type { EngineEffect, EngineEvent, EngineState, EngineTransition } from "./engine-types";
import {
  jumpTo,
  planRewindInterval,
  planSeek,
  planSkipInterval,
  refusedJump,
  type JumpPlan,
} from "./jumps";
import { isInsideScoredInterval } from "./queries";
import {
  canRide,
  eligibilityAfterLeaving,
  enterReconnecting,
  LEAVE_ACTIVE,
  retarget,
} from "./shared-rules";
import {
  accepted,
  ended,
  intent,
  journal,
  journalPercent,
  NO_EFFECTS,
  rejected,
  withFields,
} from "./transitions";

const isActive = (state: EngineState) => state.phase === "riding" || state.phase === "erg-off";
const isPaused = (state: EngineState) =>
  state.phase === "manual-pause" || state.phase === "reconnecting";
const reentryUnderWay = (state: EngineState) =>
  state.pendingConfirmation !== null || state.countdownEndsAtMs !== null;

export function start(state: EngineState, now: number): EngineTransition {
  if (state.phase !== "preflight") {
    return rejected(state, "illegal-phase", "'start' is only legal in 'preflight'");
  }
  if (!canRide(state)) {
    return rejected(
      state,
      "not-confirmable",
      "start requires a connected trainer with control granted",
    );
  }
  return accepted(
    withFields(state, { phase: "countdown", countdownEndsAtMs: now + ENGINE_COUNTDOWN_MS }),
    [journal("ride-started"), intent("request-control")],
  );
}

export function manualPause(state: EngineState): EngineTransition {
  if (!isActive(state)) {
    return rejected(state, "illegal-phase", "'manualPause' is only legal in 'riding' or 'erg-off'");
  }
  return accepted(
    withFields(state, {
      ...LEAVE_ACTIVE,
      phase: "manual-pause",
      assessmentEligible: eligibilityAfterLeaving(state),
    }),
    [journal("paused"), intent("pause")],
  );
}

export function requestResume(state: EngineState): EngineTransition {
  if (!isPaused(state)) {
    return rejected(
      state,
      "illegal-phase",
      "'requestResume' is only legal in 'manual-pause' or 'reconnecting'",
    );
  }
  if (state.pendingConfirmation === "resume" || state.countdownEndsAtMs !== null) {
    return rejected(state, "duplicate", "a resume is already in progress");
  }
  if (!canRide(state)) {
    return rejected(
      state,
      "not-confirmable",
      "resume requires a connected trainer with control granted",
    );
  }
  return accepted(withFields(state, { pendingConfirmation: "resume" }), NO_EFFECTS);
}

export function confirmResume(state: EngineState, now: number): EngineTransition {
  if (!isPaused(state)) {
    return rejected(
      state,
      "illegal-phase",
      "'confirmResume' is only legal in 'manual-pause' or 'reconnecting'",
    );
  }
  if (state.pendingConfirmation !== "resume") {
    return rejected(state, "not-confirmable", "no resume request is pending");
  }
  return accepted(
    withFields(state, {
      pendingConfirmation: null,
      countdownEndsAtMs: now + ENGINE_COUNTDOWN_MS,
      assessmentEligible: eligibilityAfterLeaving(state),
    }),
    NO_EFFECTS,
  );
}

export function requestErgOff(state: EngineState): EngineTransition {
  if (state.phase !== "riding") {
    return rejected(state, "illegal-phase", "'requestErgOff' is only legal in 'riding'");
  }
  return accepted(
    withFields(state, {
      phase: "erg-off",
      lastTargetWatts: null,
      assessmentEligible: eligibilityAfterLeaving(state),
    }),
    [journal("erg-off"), intent("stop")],
  );
}

export function requestErgOn(state: EngineState): EngineTransition {
  if (state.phase !== "erg-off") {
    return rejected(state, "illegal-phase", "'requestErgOn' is only legal in 'erg-off'");
  }
  if (state.pendingConfirmation === "erg-on" || state.countdownEndsAtMs !== null) {
    return rejected(state, "duplicate", "an ERG re-entry is already in progress");
  }
  return accepted(withFields(state, { pendingConfirmation: "erg-on" }), NO_EFFECTS);
}

export function confirmErgOn(state: EngineState, now: number): EngineTransition {
  if (state.phase !== "erg-off") {
    return rejected(state, "illegal-phase", "'confirmErgOn' is only legal in 'erg-off'");
  }
  if (state.pendingConfirmation !== "erg-on") {
    return rejected(state, "not-confirmable", "no ERG re-entry request is pending");
  }
  return accepted(
    withFields(state, { pendingConfirmation: null, countdownEndsAtMs: now + ENGINE_COUNTDOWN_MS }),
    NO_EFFECTS,
  );
}

export function adjustIntensity(state: EngineState, delta: unknown): EngineTransition {
  if (state.phase !== "riding") {
    return rejected(state, "illegal-phase", "'adjustIntensity' is only legal in 'riding'");
  }
  const step = INTENSITY_STEP_PERCENT;
  if (delta !== step && delta !== -step && delta !== -2 * step) {
    return rejected(state, "out-of-range", "expected a 5% step or a 10% reduction");
  }
  if (isInsideScoredInterval(state)) {
    return rejected(
      state,
      "out-of-range",
      "intensity is fixed at 100% during the scored assessment interval",
    );
  }
  const percent = Math.min(
    INTENSITY_MAX_PERCENT,
    Math.max(INTENSITY_MIN_PERCENT, state.intensityPercent + delta),
  );
  if (percent === state.intensityPercent) {
    return rejected(state, "out-of-range", "intensity is already at its bound");
  }
  const effects: EngineEffect[] = [journalPercent("intensity-changed", percent)];
  return accepted(retarget(withFields(state, { intensityPercent: percent }), effects), effects);
}

export type JumpEvent =
  | { readonly kind: "skipInterval" | "rewindInterval" }
  | { readonly kind: "seekTo"; readonly tick: unknown };

/** Where `event` would move the ride, or the first guard that refuses it. */
export function planJump(state: EngineState, event: JumpEvent): JumpPlan {
  if (!isActive(state)) {
    return refusedJump(
      "illegal-phase",
      "'" + event.kind + "' is only legal in 'riding' or 'erg-off'",
    );
  }
  if (state.assessment) {
    return refusedJump("out-of-range", "an FTP assessment cannot jump between intervals");
  }
  if (reentryUnderWay(state)) {
    return refusedJump("not-confirmable", "an ERG re-entry is in progress; jump after it lands");
  }
  if (event.kind === "seekTo") return planSeek(state, event.tick);
  return event.kind === "skipInterval" ? planSkipInterval(state) : planRewindInterval(state);
}

export function jump(state: EngineState, event: JumpEvent): EngineTransition {
  const plan = planJump(state, event);
  if ("rejection" in plan) return rejected(state, plan.rejection.code, plan.rejection.message);
  return jumpTo(state, plan.destination);
}

export function requestEnd(state: EngineState): EngineTransition {
  if (!isActive(state) && !isPaused(state)) {
    return rejected(
      state,
      "illegal-phase",
      "'requestEnd' is legal in 'riding', 'erg-off', 'manual-pause', or 'reconnecting'",
    );
  }
  return accepted(
    withFields(state, { ...LEAVE_ACTIVE, phase: "ending" }),
    isActive(state) ? [journal("paused"), intent("pause")] : NO_EFFECTS,
  );
}

/** The lock release, when one is held, opens the effects of every way out of the ride. */
function lockReleased(state: EngineState): EngineEffect[] {
  const locked = state.lockedIntensityPercent;
  return locked === null ? [] : [journalPercent("intensity-lock-released", locked)];
}

function discarded(state: EngineState): EngineTransition {
  return accepted(
    withFields(state, {
      phase: "discarded",
      pendingConfirmation: null,
      countdownEndsAtMs: null,
      lockedIntensityPercent: null,
    }),
    [...lockReleased(state), intent("stop"), journal("discarded")],
  );
}

export function endChoice(state: EngineState, choice: unknown): EngineTransition {
  if (state.phase !== "ending") {
    return rejected(state, "illegal-phase", "'endChoice' is only legal in 'ending'");
  }
  if (!(ENGINE_END_CHOICES as readonly unknown[]).includes(choice)) {
    return rejected(state, "out-of-range", "unknown end choice");
  }
  if (choice === "continue") {
    if (!canRide(state)) return enterReconnecting(state, {}, [journal("reconnect-started")]);
    return accepted(
      withFields(state, {
        phase: "manual-pause",
        assessmentEligible: eligibilityAfterLeaving(state),
      }),
      NO_EFFECTS,
    );
  }
  if (choice === "discard") return discarded(state);
  if (state.activeWorkoutSeconds === 0) {
    return rejected(
      state,
      "out-of-range",
      "saving with zero active seconds is a discard, not a Ride",
    );
  }
  return accepted(
    withFields(state, { phase: "finalized", outcome: "ended_early", lockedIntensityPercent: null }),
    [...lockReleased(state), intent("stop"), ended("ended_early")],
  );
}

export function discard(state: EngineState): EngineTransition {
  if (state.phase !== "countdown" && !isPaused(state)) {
    return rejected(
      state,
      "illegal-phase",
      "'discard' is legal in 'countdown', 'manual-pause', or 'reconnecting'",
    );
  }
  return discarded(state);
}
