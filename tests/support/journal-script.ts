// A scripted ride for the journal's crash runs: start, the engine's journal effects second by
// second, checkpoints, a pause, the rider's ended-early answer, then seal (or discard). Every
// acknowledged line is remembered, so a run cut off anywhere can be checked against it.
import type { EngineEffect, EngineState } from "../../domain/engine/engine-types";
import { startAfterPreflightCountdown } from "../../domain/engine/entry-points";
import {
  apply,
  freshState,
  must,
  pedal,
  readyState,
  STARTED_AT_WALL_MS,
} from "../../domain/engine/fixtures";
import type { JournalLine, RideJournal } from "../../domain/journal/index";
import { START_INPUT } from "./journal-setup";

type JournalEffect = JournalLine["effect"];

const isJournal = (effect: EngineEffect): effect is JournalEffect =>
  effect.kind === "journalSample" || effect.kind === "journalEvent";

export type ScriptStep =
  | { readonly kind: "record"; readonly effects: readonly JournalEffect[]; readonly wallMs: number }
  | {
      readonly kind: "checkpoint";
      readonly state: EngineState;
      readonly wallMs: number;
      readonly force: boolean;
    }
  | { readonly kind: "seal"; readonly state: EngineState; readonly wallMs: number }
  | { readonly kind: "discard" };

const wall = (monotonicMs: number) => STARTED_AT_WALL_MS + monotonicMs;

export function scriptedRide(ending: "seal" | "discard", seconds = 6): ScriptStep[] {
  const steps: ScriptStep[] = [];
  const record = (effects: readonly EngineEffect[], monotonicMs: number) => {
    const journal = effects.filter(isJournal);
    if (journal.length > 0)
      steps.push({ kind: "record", effects: journal, wallMs: wall(monotonicMs) });
  };
  const started = must(startAfterPreflightCountdown(readyState(), 1000));
  record(started.effects, 1000);
  let state = started.state;
  for (let k = 0; k < seconds; k++) {
    const second = pedal(state, state.lastMonotonicMs, 1);
    record(second.effects, second.state.lastMonotonicMs);
    state = second.state;
    if (k === 2)
      steps.push({ kind: "checkpoint", state, wallMs: wall(state.lastMonotonicMs), force: true });
  }
  const paused = apply(state, { kind: "manualPause", monotonicMs: state.lastMonotonicMs });
  record(paused.effects, paused.state.lastMonotonicMs);
  steps.push({
    kind: "checkpoint",
    state: paused.state,
    wallMs: wall(paused.state.lastMonotonicMs),
    force: false,
  });
  if (ending === "discard") {
    steps.push({ kind: "discard" });
    return steps;
  }
  const asked = apply(paused.state, {
    kind: "requestEnd",
    monotonicMs: paused.state.lastMonotonicMs + 100,
  });
  const saved = apply(asked.state, {
    kind: "endChoice",
    monotonicMs: asked.state.lastMonotonicMs,
    choice: "save-ended-early",
  });
  record(saved.effects, saved.state.lastMonotonicMs);
  steps.push({ kind: "seal", state: saved.state, wallMs: wall(saved.state.lastMonotonicMs) });
  return steps;
}

export interface ScriptRun {
  /** Lines the journal acknowledged as durable, in order. */
  readonly acknowledged: JournalEffect[];
  /** Every line handed to the journal, acknowledged or not, in order. */
  readonly sent: JournalEffect[];
  readonly started: boolean;
  /** Whether the run got as far as its seal or discard. */
  readonly ended: boolean;
}

/** Runs the script to its end; nothing it calls may reject. */
export async function runScript(
  journal: RideJournal,
  steps: readonly ScriptStep[],
): Promise<ScriptRun> {
  const sent: JournalEffect[] = [];
  let acknowledged = 0;
  let ended = false;
  const start = await journal.start({ ...START_INPUT, initialState: freshState() });
  for (const step of start.ok ? steps : []) {
    switch (step.kind) {
      case "record": {
        sent.push(...step.effects);
        const ack = await journal.record(step.effects, step.wallMs);
        if (ack.stalled === null) acknowledged = ack.durableSeq;
        break;
      }
      case "checkpoint":
        await journal.checkpoint(step.state, step.wallMs, { force: step.force });
        break;
      case "seal":
        ended = true;
        await journal.seal("ended_early", step.state, step.wallMs);
        break;
      case "discard":
        ended = true;
        await journal.discard();
        break;
    }
  }
  return { acknowledged: sent.slice(0, acknowledged), sent, started: start.ok, ended };
}
