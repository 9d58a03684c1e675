import { describe, expect, it } from "vitest";
import { event, fakeJournal, sample, started } from "../../tests/support/journal-setup";
import { withoutOverwrittenSamples } from "../rides/overwritten-samples";
import { SUPERSEDED_SAMPLE_CASES, type JournalMark } from "../engine/superseded-samples.fixture";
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
    "$name: the writer's ack, line by line, agrees",
    async (table) => {
      const setup = await fakeJournal();
      await started(setup);
      for (const line of linesOf(table.journal))
        await setup.journal.record([line.effect], line.wallMs);
      expect(setup.journal.ack()).toEqual({
        durableSeq: table.journal.length,
        durableActiveSecond: table.durableActiveSecond,
        stalled: null,
      });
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
