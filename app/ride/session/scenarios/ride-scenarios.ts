// Seeded ride scenarios for exercising the engine with simulated telemetry: a scenario names a
// ride shape and a seed, the generator makes the readings, the runner drives the engine second
// by second. Test tooling: nothing in the application starts a scenario.
import type { RideContent } from "../../../../domain/content/ride-content";
import {
  applyEngineEvent,
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineEvent,
  type EngineState,
} from "../../../../domain/engine";
import { literalUnion, objectOf, type Parser } from "../../../../domain/validation/parsers";
import type { ValidationResult } from "../../../../domain/validation/result";

export const RIDE_SCENARIO_NAMES = [
  "smooth-completed",
  "pause-resume",
  "disconnect-reconnect",
  "hr-gaps",
  "ended-early",
  "two-hour-completed",
  "assessment",
] as const;
export type RideScenarioName = (typeof RIDE_SCENARIO_NAMES)[number];

export interface RideScenario {
  readonly name: RideScenarioName;
  /** Unsigned 32-bit. */
  readonly seed: number;
}

const seed: Parser<number> = (value, path) => {
  if (typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 0xffffffff) {
    return { ok: true, value };
  }
  return {
    ok: false,
    issues: [{ path, code: "seed", message: "expected an unsigned 32-bit integer" }],
  } as ValidationResult<number>;
};

const scenarioParser = objectOf({
  name: literalUnion(RIDE_SCENARIO_NAMES, "unknown-scenario"),
  seed,
});

export function parseRideScenario(value: unknown): ValidationResult<RideScenario> {
  return scenarioParser(value, "$");
}

/** The Mulberry32 generator: the same seed gives the same numbers in [0, 1). */
export function mulberry32(seedValue: number): () => number {
  let a = seedValue >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface ScenarioRun {
  readonly state: EngineState;
  readonly accepted: number;
  readonly rejected: number;
}

export interface ScenarioInput {
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly startedAtWallMs: number;
}

type Step = (second: number, state: EngineState) => readonly Omit<EngineEvent, "monotonicMs">[];

/** The rider's events of each scenario, by ride second; telemetry comes from the generator. */
function riderSteps(name: RideScenarioName, seconds: number): Step {
  const end =
    (choice?: string): Step =>
    (second) =>
      second === seconds
        ? ([{ kind: "requestEnd" }, ...(choice ? [{ kind: "endChoice", choice }] : [])] as never)
        : [];
  switch (name) {
    case "pause-resume":
      return (second, state) =>
        second === 20
          ? ([
              { kind: "manualPause" },
              { kind: "requestResume" },
              { kind: "confirmResume" },
            ] as never)
          : end("save-ended-early")(second, state);
    case "disconnect-reconnect":
      return (second, state) =>
        second === 15
          ? ([
              { kind: "trainerControlLost", generation: state.connectionGeneration },
              { kind: "trainerConnected", generation: state.connectionGeneration + 1 },
              { kind: "trainerControlGranted", generation: state.connectionGeneration + 1 },
            ] as never)
          : end("save-ended-early")(second, state);
    case "ended-early":
      return end("save-ended-early");
    default:
      return () => [];
  }
}

export function scenarioSeconds(name: RideScenarioName, content: RideContent): number {
  const total = content.segments.reduce((sum, segment) => sum + segment.durationSeconds, 0);
  if (name === "two-hour-completed") return Math.max(total, 7200);
  if (name === "ended-early" || name === "pause-resume" || name === "disconnect-reconnect") {
    return Math.min(total, 40);
  }
  return total;
}

export function runRideScenario(scenario: RideScenario, input: ScenarioInput): ScenarioRun {
  const random = mulberry32(scenario.seed);
  const created = createInitialEngineState({
    content: input.content,
    ftpWatts: input.ftpWatts,
    assessment: scenario.name === "assessment",
    startedAtWallMs: input.startedAtWallMs,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("The scenario's content was refused.");
  let state = created.value;
  let accepted = 0;
  let rejected = 0;
  const apply = (event: EngineEvent) => {
    const transition = applyEngineEvent(state, event);
    if (transition.rejection !== undefined) {
      rejected++;
      return;
    }
    accepted++;
    state = transition.state;
  };
  apply({ kind: "trainerConnected", monotonicMs: 0, generation: 1 } as EngineEvent);
  apply({ kind: "trainerControlGranted", monotonicMs: 0, generation: 1 } as EngineEvent);
  const begun = startAfterPreflightCountdown(state, 1000);
  if (begun.rejection === undefined) state = begun.state;
  const seconds = scenarioSeconds(scenario.name, input.content);
  const steps = riderSteps(scenario.name, seconds);
  for (let second = 1; second <= seconds + 1; second++) {
    const at = 1000 + second * 1000;
    apply({ kind: "advanceTo", monotonicMs: at - 500 } as EngineEvent);
    const power = Math.round(input.ftpWatts * (0.6 + 0.3 * random()));
    apply({
      kind: "trainerSample",
      monotonicMs: at - 500,
      receiptMonotonicMs: at - 500,
      connectionGeneration: state.connectionGeneration,
      powerWatts: power,
      cadenceRpm: Math.round(80 + 20 * random()),
    } as EngineEvent);
    const gap = scenario.name === "hr-gaps" && random() < 0.3;
    if (!gap) {
      apply({
        kind: "hrSample",
        monotonicMs: at - 500,
        receiptMonotonicMs: at - 500,
        heartRateBpm: Math.round(110 + 40 * random()),
      } as EngineEvent);
    }
    apply({ kind: "advanceTo", monotonicMs: at } as EngineEvent);
    for (const event of steps(second, state)) {
      apply({ ...event, monotonicMs: at } as EngineEvent);
    }
    if (state.phase === "finalized" || state.phase === "discarded") break;
  }
  return { state, accepted, rejected };
}
