// The superseded-sample rule as one table of cases. A backward jump lowers the active-second
// ordinal, so the seconds from there are ridden again and their earlier journal samples no longer
// count: read from the journal's end, a sample counts only when its ordinal is below every later
// sample's ordinal and every later "jumped" event's `activeSeconds`.
//
// Each case is a ride without a trainer on the 180 s fixture (riding from 1000 ms, so no silence
// pause), the samples and jumps the engine journals for it, which of those samples survive, and
// the last surviving ordinal (-1 for none).
// The engine, the journal's durable active second and the finalizer's replay are all held to it.
import type {
  EngineEvent,
  EngineState,
  JournalEventEffect,
  JournalSampleEffect,
} from "./engine-types";
import { ride, ridingState } from "./fixtures";

export type SupersedeStep = { readonly ride: number } | { readonly seek: number };

export type JournalMark =
  { readonly ordinal: number; readonly tick: number } | { readonly jumped: number };

export interface SupersededSampleCase {
  readonly name: string;
  readonly script: readonly SupersedeStep[];
  /** The journal's samples and "jumped" events in order; other events may sit between them. */
  readonly journal: readonly JournalMark[];
  /** Indices into `journal` of the samples that count, in order. */
  readonly surviving: readonly number[];
  readonly durableActiveSecond: number;
}

/** `count` samples from `ordinal`, riding plan ticks from `tick`. */
function run(ordinal: number, count: number, tick = ordinal): JournalMark[] {
  return Array.from({ length: count }, (_, i) => ({ ordinal: ordinal + i, tick: tick + i }));
}

const jumped = (activeSeconds: number): JournalMark => ({ jumped: activeSeconds });

function indices(from: number, to: number): number[] {
  return Array.from({ length: to - from }, (_, i) => from + i);
}

export const SUPERSEDED_SAMPLE_CASES: readonly SupersededSampleCase[] = Object.freeze([
  {
    name: "without jumps every sample counts",
    script: [{ ride: 5 }],
    journal: run(0, 5),
    surviving: indices(0, 5),
    durableActiveSecond: 4,
  },
  {
    name: "a jump back supersedes the seconds from its target",
    script: [{ ride: 10 }, { seek: 4 }, { ride: 3 }],
    journal: [...run(0, 10), jumped(4), ...run(4, 3)],
    surviving: [...indices(0, 4), ...indices(11, 14)],
    durableActiveSecond: 6,
  },
  {
    name: "a jump back with nothing ridden after it",
    script: [{ ride: 10 }, { seek: 4 }],
    journal: [...run(0, 10), jumped(4)],
    surviving: indices(0, 4),
    durableActiveSecond: 3,
  },
  {
    name: "a jump back to the first second leaves nothing",
    script: [{ ride: 5 }, { seek: 0 }],
    journal: [...run(0, 5), jumped(0)],
    surviving: [],
    durableActiveSecond: -1,
  },
  {
    name: "a forward jump supersedes nothing",
    script: [{ ride: 5 }, { seek: 100 }, { ride: 3 }],
    journal: [...run(0, 5), jumped(5), ...run(5, 3, 100)],
    surviving: indices(0, 9).filter((i) => i !== 5),
    durableActiveSecond: 7,
  },
  {
    name: "a jump back into a skip cuts the skip and re-rides the seconds after it",
    script: [{ ride: 5 }, { seek: 100 }, { ride: 3 }, { seek: 50 }, { ride: 2 }],
    journal: [...run(0, 5), jumped(5), ...run(5, 3, 100), jumped(5), ...run(5, 2, 50)],
    surviving: [...indices(0, 5), 10, 11],
    durableActiveSecond: 6,
  },
  {
    name: "a second jump further back supersedes the first re-ride too",
    script: [{ ride: 10 }, { seek: 6 }, { ride: 2 }, { seek: 2 }, { ride: 1 }],
    journal: [...run(0, 10), jumped(6), ...run(6, 2), jumped(2), ...run(2, 1)],
    surviving: [0, 1, 14],
    durableActiveSecond: 2,
  },
  {
    name: "a second jump back that stops short of the first",
    script: [{ ride: 10 }, { seek: 3 }, { ride: 5 }, { seek: 6 }, { ride: 1 }],
    journal: [...run(0, 10), jumped(3), ...run(3, 5), jumped(6), ...run(6, 1)],
    surviving: [0, 1, 2, 11, 12, 13, 17],
    durableActiveSecond: 6,
  },
  {
    name: "riding on past where the first pass stopped",
    script: [{ ride: 5 }, { seek: 2 }, { ride: 6 }],
    journal: [...run(0, 5), jumped(2), ...run(2, 6)],
    surviving: [0, 1, ...indices(6, 12)],
    durableActiveSecond: 7,
  },
]);

/**
 * Rides a case's script through the engine and answers the effects a journal would hold (samples
 * and journal events, in order) with the state the ride ends in.
 */
export function rideSupersededCase(table: SupersededSampleCase): {
  readonly state: EngineState;
  readonly journal: readonly (JournalSampleEffect | JournalEventEffect)[];
} {
  let now = 1000;
  const events: EngineEvent[] = table.script.map((step) => {
    if ("ride" in step) {
      now += 1000 * step.ride;
      return { kind: "advanceTo", monotonicMs: now };
    }
    return { kind: "seekTo", monotonicMs: now, tick: step.seek };
  });
  const { state, effects } = ride(ridingState({ trainerless: true }), events);
  const journal = effects.flatMap((effect) =>
    effect.kind === "journalSample" || effect.kind === "journalEvent" ? [effect] : [],
  );
  return { state, journal };
}
