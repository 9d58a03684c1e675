// The engine's transition function: one frozen state and one event in, the next state and the
// ordered effects out, or a rejection that hands the same state back. No clock, no I/O: time
// arrives as the event's `monotonicMs`.
//
// Checks before any handler, first failure answers:
//   1. a terminal phase refuses everything
//   2. time must not move backwards
//   3. the kind must be known
//   4. a ride without a trainer refuses trainer events (before the phase guards)
import { ENGINE_EVENT_KINDS, type EngineEventKind } from "./constants";
import { advanceClock } from "./clock-advance";
import {
  hrConnected,
  hrLost,
  trainerConnected,
  trainerControlGranted,
  trainerControlLost,
  trainerLost,
} from "./connection-events";
import type { EngineEvent, EngineState, EngineTransition } from "./engine-types";
import {
  adjustIntensity,
  confirmErgOn,
  confirmResume,
  discard,
  endChoice,
  jump,
  manualPause,
  requestEnd,
  requestErgOff,
  requestErgOn,
  requestResume,
  start,
} from "./rider-intents";
import { enterRiding } from "./riding-entry";
import { admitHrSample, admitTrainerSample } from "./sample-admission";
import { canRide, enterReconnecting } from "./shared-rules";
import {
  accepted,
  journal,
  NO_EFFECTS,
  rejected,
  withFields,
  withoutTrainerIntents,
} from "./transitions";

const KNOWN_KINDS: ReadonlySet<string> = new Set(ENGINE_EVENT_KINDS);

const TRAINER_ONLY_KINDS: ReadonlySet<string> = new Set<EngineEventKind>([
  "trainerSample",
  "trainerConnected",
  "trainerControlGranted",
  "trainerControlLost",
  "trainerLost",
  "requestErgOff",
]);

export function isTerminalPhase(state: EngineState): boolean {
  return state.phase === "finalized" || state.phase === "discarded";
}

/** The refusal of a time that is not finite or lies before the last applied one, else null. */
export function backwardsTime(state: EngineState, monotonicMs: unknown): EngineTransition | null {
  return typeof monotonicMs === "number" &&
    Number.isFinite(monotonicMs) &&
    monotonicMs >= state.lastMonotonicMs
    ? null
    : rejected(state, "out-of-range", "monotonicMs must not move backwards");
}

export function applyEngineEvent(state: EngineState, event: EngineEvent): EngineTransition {
  if (isTerminalPhase(state)) {
    return rejected(
      state,
      "illegal-phase",
      "no events are legal in terminal phase '" + state.phase + "'",
    );
  }
  const read: Partial<EngineEvent> = typeof event === "object" && event !== null ? event : {};
  const refusedTime = backwardsTime(state, read.monotonicMs);
  if (refusedTime !== null) return refusedTime;
  if (typeof read.kind !== "string" || !KNOWN_KINDS.has(read.kind)) {
    return rejected(state, "out-of-range", "unknown event kind");
  }
  if (!state.trainerless) return stamped(handle(state, event), event);
  if (TRAINER_ONLY_KINDS.has(event.kind)) {
    return rejected(state, "not-confirmable", "a trainerless ride has no trainer");
  }
  return withoutTrainerIntents(stamped(handle(state, event), event));
}

/** Every accepted event moves the time stamp except samples, whose receipt times are data. */
function stamped(transition: EngineTransition, event: EngineEvent): EngineTransition {
  if (transition.rejection !== undefined) return transition;
  if (event.kind === "trainerSample" || event.kind === "hrSample") return transition;
  if (transition.state.lastMonotonicMs === event.monotonicMs) return transition;
  return accepted(
    withFields(transition.state, { lastMonotonicMs: event.monotonicMs }),
    transition.effects,
  );
}

const notCountedHere = (state: EngineState, kind: "trainerSample" | "hrSample") =>
  rejected(state, "illegal-phase", "'" + kind + "' is only counted in 'riding' or 'erg-off'");

function handle(state: EngineState, event: EngineEvent): EngineTransition {
  const now = event.monotonicMs;
  switch (event.kind) {
    case "start":
      return start(state, now);
    case "manualPause":
      return manualPause(state);
    case "requestResume":
      return requestResume(state);
    case "confirmResume":
      return confirmResume(state, now);
    case "requestErgOff":
      return requestErgOff(state);
    case "requestErgOn":
      return requestErgOn(state);
    case "confirmErgOn":
      return confirmErgOn(state, now);
    case "adjustIntensity":
      return adjustIntensity(state, event.deltaPercent);
    case "skipInterval":
    case "rewindInterval":
    case "seekTo":
      return jump(state, event);
    case "requestEnd":
      return requestEnd(state);
    case "endChoice":
      return endChoice(state, event.choice);
    case "discard":
      return discard(state);
    case "trainerSample":
      if (state.phase !== "riding" && state.phase !== "erg-off") {
        return notCountedHere(state, event.kind);
      }
      return admitTrainerSample(state, event);
    case "hrSample":
      if (state.phase !== "riding" && state.phase !== "erg-off") {
        return notCountedHere(state, event.kind);
      }
      return admitHrSample(state, event);
    case "trainerConnected":
      return trainerConnected(state, event.generation);
    case "trainerControlGranted":
      return trainerControlGranted(state, event.generation);
    case "trainerControlLost":
      return trainerControlLost(state, event.generation);
    case "trainerLost":
      return trainerLost(state, event.generation);
    case "hrConnected":
      return hrConnected(state);
    case "hrLost":
      return hrLost(state);
    case "advanceTo":
      return advanceTo(state, now);
  }
}

function advanceTo(state: EngineState, now: number): EngineTransition {
  switch (state.phase) {
    case "riding":
    case "erg-off":
      return advanceClock(state, now, []);
    case "countdown":
    case "manual-pause":
    case "reconnecting": {
      const endsAt = state.countdownEndsAtMs;
      if (endsAt === null || now < endsAt) return accepted(state, NO_EFFECTS);
      if (!canRide(state)) return enterReconnecting(state, {}, [journal("reconnect-started")]);
      const landed = state.phase === "countdown" ? "countdown-finished" : "resumed";
      return enterRiding(state, endsAt, now, [journal(landed)]);
    }
    default:
      return rejected(
        state,
        "illegal-phase",
        "'advanceTo' is not legal before start or while ending",
      );
  }
}
