import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { contentOf } from "../content/fixtures";
import { applyEngineEvent } from "./apply-engine-event";
import { ENGINE_EVENT_KINDS, type EngineEventKind } from "./constants";
import type { EngineEffect, EngineEvent, EngineState, EngineTransition } from "./engine-types";
import { cancelPendingReentry, startAfterPreflightCountdown } from "./entry-points";
import { readyState } from "./fixtures";
import { restoreEngineSnapshot } from "./restore-snapshot";
import { serializeEngineSnapshot } from "./snapshot";
import { snapshotInvariantIssues } from "./snapshot-invariants";

/** Sequences a rider and a live trainer produce together. */
type Macro = "pedal" | "resume" | "ergOn" | "endAndSave";

/** Short enough for a generated ride to reach its end. */
const SHORT_RIDE = contentOf([
  [20, 60, 60],
  [2, 90, 90],
  [38, 40, 120],
]);

interface Step {
  readonly kind: EngineEventKind | "cancelPendingReentry" | "bogus" | Macro;
  readonly dt: number;
  readonly pick: number;
  readonly value: number;
}

// Telemetry and clock ticks dominate a real ride; the rider's intents come now and then.
const kindArbitrary = fc.oneof(
  { weight: 6, arbitrary: fc.constant("advanceTo" as const) },
  { weight: 6, arbitrary: fc.constant("trainerSample" as const) },
  { weight: 2, arbitrary: fc.constant("hrSample" as const) },
  { weight: 4, arbitrary: fc.constantFrom(...ENGINE_EVENT_KINDS) },
  { weight: 1, arbitrary: fc.constant("endChoice" as const) },
  { weight: 3, arbitrary: fc.constantFrom("pedal" as const, "resume" as const, "ergOn" as const) },
  { weight: 1, arbitrary: fc.constant("endAndSave" as const) },
  { weight: 1, arbitrary: fc.constantFrom("cancelPendingReentry" as const, "bogus" as const) },
);

const stepArbitrary: fc.Arbitrary<Step> = fc.record({
  kind: kindArbitrary,
  dt: fc.oneof(
    fc.integer({ min: 0, max: 1500 }),
    fc.integer({ min: 0, max: 9000 }),
    fc.double({ min: 0, max: 2000, noNaN: true }),
  ),
  pick: fc.nat(11),
  value: fc.integer({ min: -2, max: 20 }),
});

const rideArbitrary = fc.record({
  start: fc.constantFrom(
    "trainer",
    "trainerless",
    "assessment",
    "start-event",
    "preflight",
    "short",
  ),
  steps: fc.array(stepArbitrary, { maxLength: 80 }),
});

function initial(start: string): { state: EngineState; effects: readonly EngineEffect[] } {
  switch (start) {
    case "trainerless":
      return startAfterPreflightCountdown(readyState({ trainerless: true }), 1000);
    case "assessment":
      return startAfterPreflightCountdown(readyState({ assessment: true }), 1000);
    case "start-event":
      return applyEngineEvent(readyState(), { kind: "start", monotonicMs: 1000 });
    case "preflight":
      return { state: readyState(), effects: [] };
    case "short":
      return startAfterPreflightCountdown(readyState({ content: SHORT_RIDE }), 1000);
    default:
      return startAfterPreflightCountdown(readyState(), 1000);
  }
}

/** An event built against the current state, so the ride wanders through every phase. */
function eventFor(state: EngineState, step: Step, now: number): EngineEvent {
  const generation =
    state.connectionGeneration + (step.pick % 4 === 3 ? 1 : step.pick % 4 === 2 ? -1 : 0);
  const base = { kind: step.kind, monotonicMs: now };
  switch (step.kind) {
    case "trainerSample":
      return {
        ...base,
        kind: "trainerSample",
        receiptMonotonicMs: now - 100 * Math.max(0, step.value),
        connectionGeneration: step.pick === 11 ? 0.5 : generation,
        ...(step.pick % 3 !== 0 && { powerWatts: 20 * step.value }),
        ...(step.pick % 2 === 0 && { cadenceRpm: 5 * step.value }),
      };
    case "hrSample":
      return {
        ...base,
        kind: "hrSample",
        receiptMonotonicMs: now - 50 * step.pick,
        heartRateBpm: 10 * step.value,
      };
    case "adjustIntensity":
      return { ...base, kind: "adjustIntensity", deltaPercent: [5, -5, -10, 10][step.pick % 4]! };
    case "seekTo":
      return { ...base, kind: "seekTo", tick: step.pick === 11 ? 2.5 : 9 * step.value };
    case "endChoice":
      return {
        ...base,
        kind: "endChoice",
        choice: (["continue", "save-ended-early", "discard", "later"] as const)[
          step.pick % 4
        ]! as "continue",
      };
    case "trainerConnected":
    case "trainerControlGranted":
    case "trainerControlLost":
    case "trainerLost":
      return { ...base, kind: step.kind, generation };
    case "bogus":
      return base as unknown as EngineEvent;
    default:
      return base as EngineEvent;
  }
}

interface Visit {
  readonly before: EngineState;
  readonly beforeJson: string;
  readonly event: EngineEvent | null;
  readonly transition: EngineTransition;
}

/** Replays a generated ride, recording every transition. */
function replay(ride: { readonly start: string; readonly steps: readonly Step[] }) {
  const first = initial(ride.start);
  const visits: Visit[] = [];
  const effects: EngineEffect[] = [...first.effects];
  let state = first.state;
  let now = state.lastMonotonicMs;
  const visit = (apply: () => EngineTransition, event: EngineEvent | null) => {
    const before = state;
    const beforeJson = JSON.stringify(serializeEngineSnapshot(before));
    const transition = apply();
    visits.push({ before, beforeJson, event, transition });
    effects.push(...transition.effects);
    state = transition.state;
  };
  const send = (event: EngineEvent) => visit(() => applyEngineEvent(state, event), event);
  const plain = (kind: EngineEventKind) => send({ kind, monotonicMs: now } as EngineEvent);
  for (const step of ride.steps) {
    now += step.dt;
    switch (step.kind) {
      case "pedal":
        for (let second = 0; second < Math.max(1, step.value); second++) {
          now += 1000;
          plain("advanceTo");
          send({
            kind: "trainerSample",
            monotonicMs: now,
            receiptMonotonicMs: now,
            connectionGeneration: state.connectionGeneration,
            powerWatts: 100 + 10 * step.pick,
          });
        }
        continue;
      case "resume":
        plain("requestResume");
        plain("confirmResume");
        now += 3000;
        plain("advanceTo");
        continue;
      case "ergOn":
        plain("requestErgOff");
        plain("requestErgOn");
        plain("confirmErgOn");
        continue;
      case "endAndSave":
        plain("requestEnd");
        send({ kind: "endChoice", monotonicMs: now, choice: "save-ended-early" });
        continue;
      case "cancelPendingReentry": {
        const time = step.pick === 10 ? now - 5000 : now;
        visit(() => cancelPendingReentry(state, time), null);
        continue;
      }
      default:
        send(eventFor(state, step, step.pick === 10 ? now - 5000 : now));
    }
  }
  return { visits, effects, states: [first.state, ...visits.map((v) => v.transition.state)] };
}

const runs = { numRuns: 400 };

describe("the engine over random rides", () => {
  it("never throws, never changes a state in place, and keeps every invariant", () => {
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        const { visits, states } = replay(ride);
        for (const visit of visits) {
          expect(JSON.stringify(serializeEngineSnapshot(visit.before))).toBe(visit.beforeJson);
        }
        for (const state of states) {
          expect(Object.isFrozen(state)).toBe(true);
          expect(snapshotInvariantIssues(state)).toEqual([]);
        }
      }),
      runs,
    );
  });

  it("a rejection hands back the identical state and no effects", () => {
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        for (const { before, transition } of replay(ride).visits) {
          if (transition.rejection === undefined) {
            expect("rejection" in transition).toBe(false);
            continue;
          }
          expect(transition.state).toBe(before);
          expect(transition.effects).toEqual([]);
        }
      }),
      runs,
    );
  });

  it("a state restored from its snapshot equals it and answers the next event identically", () => {
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        for (const { before, event, transition } of replay(ride).visits) {
          const restored = restoreEngineSnapshot(
            JSON.parse(JSON.stringify(serializeEngineSnapshot(before))),
          );
          expect(restored).toEqual({ ok: true, value: before });
          if (!restored.ok || event === null) continue;
          expect(applyEngineEvent(restored.value, event)).toEqual(transition);
        }
      }),
      { numRuns: 150 },
    );
  });

  it("each closed second is one journal sample then one metrics sample, ordinals in sequence", () => {
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        const { effects } = replay(ride);
        let expected = 0;
        effects.forEach((effect, index) => {
          if (effect.kind === "journalEvent" && effect.event === "jumped")
            expected = effect.activeSeconds;
          if (effect.kind === "metricsSample")
            expect(effects[index - 1]?.kind).toBe("journalSample");
          if (effect.kind !== "journalSample") return;
          expect(effects[index + 1]?.kind).toBe("metricsSample");
          expect(effect.activeSecondOrdinal).toBe(expected);
          expected += 1;
        });
      }),
      runs,
    );
  });

  it("a ride without a trainer never speaks to one; targets are whole non-negative watts", () => {
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        const { effects, states } = replay(ride);
        const intents = effects.filter((effect) => effect.kind === "trainerIntent");
        if (states[0]!.trainerless) expect(intents).toEqual([]);
        for (const effect of intents) {
          if (effect.intent !== "set-target-power") continue;
          expect(Number.isInteger(effect.targetWatts) && effect.targetWatts >= 0).toBe(true);
        }
      }),
      runs,
    );
  });

  it("the generated rides reach every phase", () => {
    const seen = new Set<string>();
    fc.assert(
      fc.property(rideArbitrary, (ride) => {
        for (const state of replay(ride).states) seen.add(state.phase);
      }),
      runs,
    );
    expect([...seen].sort()).toEqual(
      [
        "countdown",
        "discarded",
        "ending",
        "erg-off",
        "finalized",
        "manual-pause",
        "preflight",
        "reconnecting",
        "riding",
      ].sort(),
    );
  });
});

describe("hostile events", () => {
  const fieldValue = fc.oneof(
    fc.anything(),
    fc.constantFrom(NaN, Infinity, -Infinity, -1, 0.5, 2 ** 53 + 1, "1", null, undefined),
  );
  const hostileEvent = fc.oneof(
    fc.anything(),
    fc.record({
      kind: fc.oneof(fc.constantFrom(...ENGINE_EVENT_KINDS), fc.string()),
      monotonicMs: fc.oneof(fc.integer({ min: 1000, max: 100_000 }), fieldValue),
      generation: fieldValue,
      connectionGeneration: fieldValue,
      receiptMonotonicMs: fieldValue,
      powerWatts: fieldValue,
      cadenceRpm: fieldValue,
      heartRateBpm: fieldValue,
      deltaPercent: fieldValue,
      tick: fieldValue,
      choice: fieldValue,
    }),
  );
  const states = [
    readyState(),
    startAfterPreflightCountdown(readyState(), 1000).state,
    startAfterPreflightCountdown(readyState({ trainerless: true }), 1000).state,
  ];

  it("are answered without throwing, and what is accepted keeps every invariant", () => {
    fc.assert(
      fc.property(fc.constantFrom(...states), hostileEvent, (state, event) => {
        const transition = applyEngineEvent(state, event as EngineEvent);
        if (transition.rejection !== undefined) expect(transition.state).toBe(state);
        expect(snapshotInvariantIssues(transition.state)).toEqual([]);
        expect(restoreEngineSnapshot(serializeEngineSnapshot(transition.state)).ok).toBe(true);
      }),
      { numRuns: 1000 },
    );
  });
});
