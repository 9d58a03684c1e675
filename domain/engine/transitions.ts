// Building the engine's answers: frozen states, effects and transitions. A rejection hands back the
// caller's own state object with one shared empty effect list.
import type { RideOutcome } from "../records/value-lists";
import type { EngineRejectionCode } from "./constants";
import type {
  EngineEffect,
  EngineState,
  EngineTransition,
  JournalEventEffect,
  PlainJournalEventName,
  TrainerIntentEffect,
} from "./engine-types";

export const NO_EFFECTS: readonly EngineEffect[] = Object.freeze([]);

/** The state with some fields replaced; key order stays that of the state. */
export function withFields(state: EngineState, changes: Partial<EngineState>): EngineState {
  return Object.freeze({ ...state, ...changes });
}

export function accepted(state: EngineState, effects: readonly EngineEffect[]): EngineTransition {
  return Object.freeze({
    state,
    effects: effects.length === 0 ? NO_EFFECTS : Object.freeze(effects),
  });
}

export function rejected(
  state: EngineState,
  code: EngineRejectionCode,
  message: string,
): EngineTransition {
  return Object.freeze({
    state,
    effects: NO_EFFECTS,
    rejection: Object.freeze({ code, message }),
  });
}

export function journal(event: PlainJournalEventName): JournalEventEffect {
  return Object.freeze({ kind: "journalEvent", event });
}

export function journalPercent(
  event: "intensity-changed" | "intensity-lock-engaged" | "intensity-lock-released",
  percent: number,
): JournalEventEffect {
  return Object.freeze({ kind: "journalEvent", event, percent });
}

export function targetChanged(watts: number): JournalEventEffect {
  return Object.freeze({ kind: "journalEvent", event: "target-changed", watts });
}

export function jumped(activeSeconds: number): JournalEventEffect {
  return Object.freeze({ kind: "journalEvent", event: "jumped", activeSeconds });
}

export function ended(outcome: RideOutcome): JournalEventEffect {
  return Object.freeze({ kind: "journalEvent", event: "ended", outcome });
}

export function intent(name: "request-control" | "start-resume" | "stop" | "pause") {
  return INTENTS[name];
}

const INTENTS = Object.freeze({
  "request-control": Object.freeze({ kind: "trainerIntent", intent: "request-control" }),
  "start-resume": Object.freeze({ kind: "trainerIntent", intent: "start-resume" }),
  stop: Object.freeze({ kind: "trainerIntent", intent: "stop" }),
  pause: Object.freeze({ kind: "trainerIntent", intent: "pause" }),
} as const satisfies Record<string, TrainerIntentEffect>);

export function setTargetPower(targetWatts: number): TrainerIntentEffect {
  return Object.freeze({ kind: "trainerIntent", intent: "set-target-power", targetWatts });
}

/** A ride without a trainer keeps the state its handler built but sends the trainer nothing. */
export function withoutTrainerIntents(transition: EngineTransition): EngineTransition {
  if (transition.rejection !== undefined) return transition;
  if (!transition.effects.some((effect) => effect.kind === "trainerIntent")) return transition;
  return accepted(
    transition.state,
    transition.effects.filter((effect) => effect.kind !== "trainerIntent"),
  );
}
