import { describe, expect, it } from "vitest";
import type { EngineEffect } from "./engine-types";
import {
  rideSupersededCase,
  SUPERSEDED_SAMPLE_CASES,
  type JournalMark,
} from "./superseded-samples.fixture";

function ordinalAt(journal: readonly JournalMark[], index: number): number {
  const mark = journal[index];
  if (mark === undefined || !("ordinal" in mark)) throw new Error("not a sample: " + index);
  return mark.ordinal;
}

function marksOf(effects: readonly EngineEffect[]): JournalMark[] {
  const marks: JournalMark[] = [];
  for (const effect of effects) {
    if (effect.kind === "journalSample") {
      marks.push({ ordinal: effect.activeSecondOrdinal, tick: effect.workoutTick });
    } else if (effect.kind === "journalEvent" && effect.event === "jumped") {
      marks.push({ jumped: effect.activeSeconds });
    }
  }
  return marks;
}

describe("superseded samples: the engine journals each case as the table says", () => {
  it.each(SUPERSEDED_SAMPLE_CASES)("$name", (table) => {
    const { state, journal } = rideSupersededCase(table);
    expect(marksOf(journal)).toEqual(table.journal);
    // Exactly one surviving sample per active second the ride now stands on, in order.
    const ordinals = table.surviving.map((index) => ordinalAt(table.journal, index));
    expect(ordinals).toEqual(Array.from({ length: state.activeWorkoutSeconds }, (_, i) => i));
    expect(table.durableActiveSecond).toBe(state.activeWorkoutSeconds - 1);
  });

  it.each(SUPERSEDED_SAMPLE_CASES)(
    "$name: the survivors are those the rule's words give",
    (table) => {
      const { journal } = table;
      const counts = (index: number) => {
        const ordinal = ordinalAt(journal, index);
        return journal
          .slice(index + 1)
          .every((later) => ordinal < ("jumped" in later ? later.jumped : later.ordinal));
      };
      const expected = journal.flatMap((mark, index) =>
        "ordinal" in mark && counts(index) ? [index] : [],
      );
      expect(table.surviving).toEqual(expected);
    },
  );
});
