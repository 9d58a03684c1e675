// Test fixtures: the 180 s workout (60 s at 50 %, a ramp from 50 % to 100 %, 60 s at 100 %) at
// FTP 200, its assessment variant scoring [60, 120), states in every phase, and a compact notation
// for effect lists ("J:paused T:pause").
import { contentOf } from "../content/fixtures";
import type { RideContent } from "../content/ride-content";
import { applyEngineEvent } from "./apply-engine-event";
import type { EngineEffect, EngineEvent, EngineState, EngineTransition } from "./engine-types";
import type { EnginePhase } from "./constants";
import { startAfterPreflightCountdown } from "./entry-points";
import { createInitialEngineState } from "./initial-state";

export const FTP_WATTS = 200;
export const STARTED_AT_WALL_MS = 1_767_225_600_000;

export const RIDE_180: RideContent = contentOf([
  [60, 50, 50],
  [60, 50, 100],
  [60, 100, 100],
]);

export const ASSESSMENT_180: RideContent = contentOf(
  [
    [60, 50, 50],
    [60, 50, 100],
    [60, 100, 100],
  ],
  {
    ftpAssessmentProtocol: {
      protocolVersion: 1,
      scoredIntervalStartTick: 60,
      scoredIntervalEndTick: 120,
      rule: "ramp_75_best_rolling_60s",
    },
  },
);

export interface FixtureOptions {
  readonly assessment?: boolean;
  readonly trainerless?: boolean;
  readonly content?: RideContent;
}

export function freshState(options: FixtureOptions = {}): EngineState {
  const assessment = options.assessment ?? false;
  const created = createInitialEngineState({
    content: options.content ?? (assessment ? ASSESSMENT_180 : RIDE_180),
    ftpWatts: FTP_WATTS,
    assessment,
    ...(options.trainerless !== undefined && { trainerless: options.trainerless }),
    startedAtWallMs: STARTED_AT_WALL_MS,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error(JSON.stringify(created.issues));
  return created.value;
}

/** Applies an event that must be accepted. */
export function must(transition: EngineTransition): EngineTransition {
  if (transition.rejection !== undefined) {
    throw new Error("rejected: " + JSON.stringify(transition.rejection));
  }
  return transition;
}

export function apply(state: EngineState, event: EngineEvent): EngineTransition {
  return must(applyEngineEvent(state, event));
}

/** Preflight with generation 1 connected and control granted (or nothing on a trainerless ride). */
export function readyState(options: FixtureOptions = {}): EngineState {
  const fresh = freshState(options);
  if (fresh.trainerless) return fresh;
  const connected = apply(fresh, { kind: "trainerConnected", monotonicMs: 0, generation: 1 });
  return apply(connected.state, { kind: "trainerControlGranted", monotonicMs: 0, generation: 1 })
    .state;
}

/** Riding from time 1000, so second n closes at 2000 + 1000 n. */
export function ridingState(options: FixtureOptions = {}): EngineState {
  return must(startAfterPreflightCountdown(readyState(options), 1000)).state;
}

/** Applies each event in turn (all must be accepted) and collects every effect. */
export function ride(
  state: EngineState,
  events: readonly EngineEvent[],
): { state: EngineState; effects: EngineEffect[] } {
  const effects: EngineEffect[] = [];
  let current = state;
  for (const event of events) {
    const transition = apply(current, event);
    effects.push(...transition.effects);
    current = transition.state;
  }
  return { state: current, effects };
}

export const advance = (monotonicMs: number): EngineEvent => ({ kind: "advanceTo", monotonicMs });

/** One state per phase, each with generation 1 connected and granted where the phase allows. */
export function stateInPhase(phase: EnginePhase, options: FixtureOptions = {}): EngineState {
  const riding = ridingState(options);
  const at = (kind: EngineEvent["kind"], extra: object = {}) =>
    ({ kind, monotonicMs: 5000, ...extra }) as EngineEvent;
  switch (phase) {
    case "preflight":
      return readyState(options);
    case "countdown":
      return apply(readyState(options), at("start")).state;
    case "riding":
      return riding;
    case "erg-off":
      return apply(riding, at("requestErgOff")).state;
    case "manual-pause":
      return apply(riding, at("manualPause")).state;
    case "reconnecting":
      return apply(riding, at("trainerControlLost", { generation: 1 })).state;
    case "ending":
      return apply(riding, at("requestEnd")).state;
    case "finalized":
      return ride(riding, [
        at("advanceTo"),
        at("requestEnd"),
        at("endChoice", { choice: "save-ended-early" }),
      ]).state;
    case "discarded":
      return ride(riding, [at("manualPause"), at("discard")]).state;
  }
}

function detail(effect: EngineEffect): string {
  switch (effect.kind) {
    case "journalEvent":
      if ("percent" in effect) return "{" + effect.percent + "}";
      if ("watts" in effect) return "{" + effect.watts + "}";
      if ("activeSeconds" in effect) return "{" + effect.activeSeconds + "}";
      if ("outcome" in effect) return "{" + effect.outcome + "}";
      return "";
    case "trainerIntent":
      return "targetWatts" in effect ? "{" + effect.targetWatts + "}" : "";
    default:
      return "";
  }
}

/**
 * J:event{field}, T:intent{watts}, S:tick (S:tick/ordinal when they differ) for a journal sample
 * and M for a metrics sample.
 */
export function compact(effects: readonly EngineEffect[]): string {
  return effects
    .map((effect) => {
      switch (effect.kind) {
        case "journalEvent":
          return "J:" + effect.event + detail(effect);
        case "trainerIntent":
          return "T:" + effect.intent + detail(effect);
        case "journalSample":
          return (
            "S:" +
            effect.workoutTick +
            (effect.workoutTick === effect.activeSecondOrdinal
              ? ""
              : "/" + effect.activeSecondOrdinal)
          );
        case "metricsSample":
          return "M";
      }
    })
    .join(" ");
}

/** The compact list without samples, for rides where only the events matter. */
export function compactEvents(effects: readonly EngineEffect[]): string {
  return compact(
    effects.filter((effect) => effect.kind === "journalEvent" || effect.kind === "trainerIntent"),
  );
}

export interface Reading {
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
}

/**
 * Rides `seconds` seconds from `fromMs` as the controller drives it: halfway through each second
 * an advance, then the trainer's reading (and the strap's, when given) received at that moment;
 * a final advance to `fromMs + 1000 × seconds`. Events the state refuses stop nothing: the
 * rejection is left out, as the controller ignores it.
 */
export function pedal(
  state: EngineState,
  fromMs: number,
  seconds: number,
  reading: Reading = { powerWatts: 150, cadenceRpm: 90 },
): { state: EngineState; effects: EngineEffect[] } {
  const effects: EngineEffect[] = [];
  let current = state;
  const step = (event: EngineEvent) => {
    const transition = applyEngineEvent(current, event);
    effects.push(...transition.effects);
    current = transition.state;
  };
  for (let k = 0; k < seconds; k++) {
    const at = fromMs + 1000 * k + 500;
    step(advance(at));
    const { heartRateBpm, ...trainer } = reading;
    step({
      kind: "trainerSample",
      monotonicMs: at,
      receiptMonotonicMs: at,
      connectionGeneration: current.connectionGeneration,
      ...trainer,
    });
    if (heartRateBpm !== undefined) {
      step({ kind: "hrSample", monotonicMs: at, receiptMonotonicMs: at, heartRateBpm });
    }
  }
  step(advance(fromMs + 1000 * seconds));
  return { state: current, effects };
}

export function journalSamples(effects: readonly EngineEffect[]) {
  return effects.flatMap((effect) => (effect.kind === "journalSample" ? [effect] : []));
}
