// A jump plan answers what the engine's jump does: the same refusal, or the tick the ride lands on.
import { describe, expect, it } from "vitest";
import { isTerminalPhase } from "./apply-engine-event";
import { ENGINE_PHASES } from "./constants";
import type { EngineEvent, EngineState } from "./engine-types";
import { apply, pedal, ridingState, stateInPhase } from "./fixtures";
import { applyEngineEvent, planJump, workoutTickOf, type JumpEvent } from "./index";

const JUMPS: readonly JumpEvent[] = [
  { kind: "skipInterval" },
  { kind: "rewindInterval" },
  ...[-1, 0, 1, 59, 60, 179, 180, 2.5].map((tick) => ({ kind: "seekTo" as const, tick })),
  { kind: "seekTo", tick: "60" },
];

function states(): [string, EngineState][] {
  const riding = ridingState();
  const at = (seconds: number) => pedal(riding, 1000, seconds).state;
  return [
    ...ENGINE_PHASES.map((phase): [string, EngineState] => [phase, stateInPhase(phase)]),
    ["riding at 0 s", riding],
    ["riding at 10 s", at(10)],
    ["riding at 30 s", at(30)],
    ["riding at 65 s", at(65)],
    ["riding at 170 s", at(170)],
    ["after a skip", apply(riding, { kind: "skipInterval", monotonicMs: 1000 }).state],
    ["in an assessment", stateInPhase("riding", { assessment: true })],
    ["without a trainer", stateInPhase("riding", { trainerless: true })],
  ];
}

describe("planJump", () => {
  it("rides the positions it is asked about", () => {
    expect(states().map(([, state]) => workoutTickOf(state))).toContain(170);
  });

  it.each(states())("agrees with the engine's jump %s", (_name, state) => {
    for (const jump of JUMPS) {
      const event = { ...jump, monotonicMs: state.lastMonotonicMs } as EngineEvent;
      const stepped = applyEngineEvent(state, event);
      const plan = planJump(state, jump);
      if (stepped.rejection !== undefined) {
        // A terminal phase is refused before any handler, in its own words.
        if (isTerminalPhase(state)) expect(plan, jump.kind).toHaveProperty("rejection");
        else expect(plan, jump.kind).toEqual({ rejection: stepped.rejection });
      } else {
        expect(plan, jump.kind).toEqual({ destination: workoutTickOf(stepped.state) });
      }
    }
  });
});
