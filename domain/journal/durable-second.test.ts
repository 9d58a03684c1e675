import { describe, expect, it } from "vitest";
import { event, fakeJournal, sample, started } from "../../tests/support/journal-setup";
import { withoutOverwrittenSamples } from "../rides/overwritten-samples";
import {
  rideSupersededCase,
  SUPERSEDED_SAMPLE_CASES,
  type JournalMark,
} from "../engine/superseded-samples.fixture";
import { discardedTailOf, durableActiveSecondOf, endedOutcomeOf } from "./durable-second";
import type { JournalLine } from "./journal-line";

function linesOf(journal: readonly JournalMark[]): JournalLine[] {
  return journal.map((mark, i) => ({
    seq: i + 1,
    wallMs: 1000 * i,
    effect:
      "jumped" in mark
        ? event("jumped", { activeSeconds: mark.jumped })
        : sample(mark.ordinal, { workoutTick: mark.tick }),
  }));
}

describe("the durable active second follows the superseded-sample table", () => {
  it.each(SUPERSEDED_SAMPLE_CASES)("$name", (table) => {
    const lines = linesOf(table.journal);
    expect(durableActiveSecondOf(lines)).toBe(table.durableActiveSecond);
    expect(
      withoutOverwrittenSamples(lines).filter((l) => l.effect.kind === "journalSample"),
    ).toEqual(table.surviving.map((i) => lines[i]));
  });

  it.each(SUPERSEDED_SAMPLE_CASES)(
    "$name: ridden through the engine and journalled, the ack and the file agree",
    async (table) => {
      const { journal } = rideSupersededCase(table);
      const setup = await fakeJournal();
      await started(setup);
      for (const [i, effect] of journal.entries()) await setup.journal.record([effect], 1000 * i);
      expect(setup.journal.ack()).toEqual({
        durableSeq: journal.length,
        durableActiveSecond: table.durableActiveSecond,
        stalled: null,
      });
      const entries = await setup.another().entries();
      expect(entries.ok && durableActiveSecondOf(entries.value)).toBe(table.durableActiveSecond);
    },
  );

  it("is -1 without samples", () => {
    expect(durableActiveSecondOf([])).toBe(-1);
    expect(durableActiveSecondOf([{ seq: 1, wallMs: 0, effect: event("paused") }])).toBe(-1);
  });
});

describe("how a journal ended", () => {
  const last = (...effects: JournalLine["effect"][]) =>
    effects.map((effect, i) => ({ seq: i + 1, wallMs: 0, effect }));
  it.each([
    [last(sample(0), event("ended", { outcome: "completed" })), "completed", false],
    [last(event("ended", { outcome: "ended_early" }), sample(0)), null, false],
    [last(sample(0), event("discarded")), null, true],
    [last(), null, false],
  ])("%#", (lines, outcome, discarded) => {
    expect(endedOutcomeOf(lines)).toBe(outcome);
    expect(discardedTailOf(lines)).toBe(discarded);
  });
});
