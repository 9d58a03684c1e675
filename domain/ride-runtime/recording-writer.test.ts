import { describe, expect, it, vi } from "vitest";
import { contentOf } from "../content/fixtures";
import {
  apply,
  compact,
  must,
  pedal,
  readyState,
  ridingState,
  stateInPhase,
  STARTED_AT_WALL_MS,
} from "../engine/fixtures";
import { startAfterPreflightCountdown } from "../engine/entry-points";
import {
  fakeJournal as journalFixture,
  started as startedRecording,
} from "../../tests/support/journal-setup";
import type { EngineEffect, EngineState, EngineTransition } from "../engine/engine-types";
import { withFields } from "../engine/transitions";
import type { JournalAck, JournalResult } from "../journal/index";
import { confirmationTargetWatts } from "./confirmation-target";
import {
  createRideRecordingWriter,
  RECORDING_CHECKPOINT_FAILED,
  RECORDING_STALLED,
  stampJournalEffects,
} from "./recording-writer";

const wall = (monotonicMs: number) => STARTED_AT_WALL_MS + monotonicMs;

function fakeJournal(
  ack: Partial<JournalAck> = {},
  checkpoint: JournalResult<boolean> = { ok: true, value: true },
) {
  return {
    record: vi.fn(async (_effects: readonly EngineEffect[], _wallMs: number) => ({
      durableSeq: 1,
      durableActiveSecond: 0,
      stalled: null,
      ...ack,
    })),
    checkpoint: vi.fn(
      async (_state: EngineState, _wallMs: number, _options?: { force?: boolean }) => checkpoint,
    ),
  };
}

const stamped = (transition: EngineTransition, previous: EngineState | null) =>
  stampJournalEffects(
    transition.effects,
    transition.state,
    wall(transition.state.lastMonotonicMs),
    previous,
  ).map((group) => `${group.wallMs - STARTED_AT_WALL_MS}: ${compact(group.effects)}`);

describe("wall stamps", () => {
  it("samples carry the end of their second, from an anchor 400 ms into one; events join their sample", () => {
    // On the ramp every closed second changes the target.
    const previous = withFields(ridingState(), {
      activeWorkoutSeconds: 60,
      activeMsIntoSecond: 400,
    });
    const transition = apply(previous, { kind: "advanceTo", monotonicMs: 3700 });
    expect(previous.activeTimeAnchorMs).toBe(1000);
    expect(stamped(transition, previous)).toEqual([
      "1600: S:60 J:target-changed{102}",
      "2600: S:61 J:target-changed{103}",
      "3600: S:62 J:target-changed{105}",
    ]);
  });

  it("events before the first sample carry the previous countdown end", () => {
    const rode = apply(ridingState(), { kind: "advanceTo", monotonicMs: 5400 }).state;
    const paused = apply(rode, { kind: "manualPause", monotonicMs: 5400 }).state;
    const requested = apply(paused, { kind: "requestResume", monotonicMs: 6000 }).state;
    const counting = apply(requested, { kind: "confirmResume", monotonicMs: 6000 }).state;
    expect(counting.countdownEndsAtMs).toBe(9000);
    expect(counting.activeMsIntoSecond).toBe(400);
    const transition = apply(counting, { kind: "advanceTo", monotonicMs: 10_700 });
    expect(stamped(transition, counting)).toEqual(["9000: J:resumed", "9600: S:4", "10600: S:5"]);
  });

  it("effects without samples carry the transition's own time; nothing else is stamped", () => {
    const previous = ridingState();
    const transition = apply(previous, { kind: "manualPause", monotonicMs: 5400 });
    expect(stamped(transition, previous)).toEqual(["5400: J:paused"]);
    const intents = apply(transition.state, { kind: "hrConnected", monotonicMs: 5500 });
    expect(stamped(intents, transition.state)).toEqual([]);
  });
});

describe("the recording writer", () => {
  it("makes one record call per stamp group, in order", async () => {
    const journal = fakeJournal();
    const writer = createRideRecordingWriter(journal, vi.fn());
    const previous = withFields(ridingState(), {
      activeWorkoutSeconds: 60,
      activeMsIntoSecond: 400,
    });
    const transition = apply(previous, { kind: "advanceTo", monotonicMs: 3700 });
    writer.record(transition, wall(3700), false, previous);
    expect(await writer.flush()).toBe(true);
    expect(
      journal.record.mock.calls.map(([effects, at]) => [compact(effects), at - STARTED_AT_WALL_MS]),
    ).toEqual([
      ["S:60 J:target-changed{102}", 1600],
      ["S:61 J:target-changed{103}", 2600],
      ["S:62 J:target-changed{105}", 3600],
    ]);
  });

  it("a stalled ack fails it once; flush answers false and nothing more is recorded", async () => {
    const journal = fakeJournal({ stalled: { kind: "io", operation: "appendText", path: "p" } });
    const onFailed = vi.fn();
    const writer = createRideRecordingWriter(journal, onFailed);
    const { state, effects } = pedal(ridingState(), 1000, 2);
    writer.record({ state, effects }, wall(state.lastMonotonicMs), true, ridingState());
    const later = pedal(state, state.lastMonotonicMs, 2);
    writer.record(
      { state: later.state, effects: later.effects },
      wall(later.state.lastMonotonicMs),
      true,
      state,
    );
    expect(await writer.flush()).toBe(false);
    expect(writer.failed()).toBe(true);
    expect(onFailed).toHaveBeenCalledTimes(1);
    expect(onFailed.mock.calls[0]![0].message).toBe(RECORDING_STALLED);
    expect(journal.record).toHaveBeenCalledTimes(1);
    expect(journal.checkpoint).not.toHaveBeenCalled();
  });

  it.each<[string, ReturnType<typeof fakeJournal>]>([
    ["a refused checkpoint", fakeJournal({}, { ok: false, failure: { kind: "stalled" } })],
    ["a sealed journal", fakeJournal({}, { ok: false, failure: { kind: "sealed" } })],
  ])("%s fails it with the checkpoint text", async (_name, journal) => {
    const onFailed = vi.fn();
    const writer = createRideRecordingWriter(journal, onFailed);
    const previous = ridingState();
    writer.record(
      apply(previous, { kind: "manualPause", monotonicMs: 1500 }),
      wall(1500),
      true,
      previous,
    );
    expect(await writer.flush()).toBe(false);
    expect(onFailed.mock.calls.map(([error]) => error.message)).toEqual([
      RECORDING_CHECKPOINT_FAILED,
    ]);
  });

  it("an exception in the journal fails it too", async () => {
    const journal = fakeJournal();
    journal.record.mockRejectedValueOnce(new Error("boom"));
    const onFailed = vi.fn();
    const writer = createRideRecordingWriter(journal, onFailed);
    const previous = ridingState();
    writer.record(
      apply(previous, { kind: "manualPause", monotonicMs: 1500 }),
      wall(1500),
      false,
      previous,
    );
    expect(await writer.flush()).toBe(false);
    expect(onFailed).toHaveBeenCalledTimes(1);
  });

  describe("checkpoint requests", () => {
    const at = (state: EngineState, lastMonotonicMs: number, changes: Partial<EngineState> = {}) =>
      ({
        state: withFields(state, { lastMonotonicMs, ...changes }),
        effects: [],
      }) as EngineTransition;

    it("come 10,000 ms of engine time apart, not at 9,999", async () => {
      const journal = fakeJournal();
      const writer = createRideRecordingWriter(journal, vi.fn());
      const riding = ridingState();
      writer.record(at(riding, 9999), wall(9999), false, riding);
      writer.record(at(riding, 10_000), wall(10_000), false, riding);
      writer.record(at(riding, 19_999), wall(19_999), false, riding);
      writer.record(at(riding, 20_000), wall(20_000), false, riding);
      await writer.flush();
      expect(
        journal.checkpoint.mock.calls.map(([state, w, options]) => [
          state.lastMonotonicMs,
          w,
          options,
        ]),
      ).toEqual([
        [10_000, wall(10_000), { force: false }],
        [20_000, wall(20_000), { force: false }],
      ]);
    });

    it("a forced transition asks; an eligibility change asks with force; a terminal state never", async () => {
      const journal = fakeJournal();
      const writer = createRideRecordingWriter(journal, vi.fn());
      const assessing = ridingState({ assessment: true });
      expect(assessing.assessmentEligible).toBe(true);
      writer.record(at(assessing, 2000), wall(2000), true, assessing);
      writer.record(
        at(assessing, 3000, { assessmentEligible: false }),
        wall(3000),
        false,
        assessing,
      );
      const finalized = stateInPhase("finalized");
      writer.record(at(finalized, 30_000), wall(30_000), true, assessing);
      await writer.flush();
      expect(
        journal.checkpoint.mock.calls.map(([state, , options]) => [state.lastMonotonicMs, options]),
      ).toEqual([
        [2000, { force: false }],
        [3000, { force: true }],
      ]);
    });
  });
});

describe("the confirmation target", () => {
  const stepAt60 = contentOf([
    [60, 50, 50],
    [60, 80, 80],
  ]);

  it("in erg-off quotes the target three ticks on, where the re-entry countdown lands", () => {
    const ergOff = withFields(stateInPhase("erg-off", { content: stepAt60 }), {
      activeWorkoutSeconds: 57,
    });
    expect(confirmationTargetWatts(ergOff)).toBe(160);
  });

  it("paused, it quotes the current target", () => {
    const paused = withFields(stateInPhase("manual-pause", { content: stepAt60 }), {
      activeWorkoutSeconds: 57,
    });
    expect(confirmationTargetWatts(paused)).toBe(100);
  });
});

describe("the recording writer over the real journal", () => {
  /** The transitions of a ride: start, seconds pedalled, a pause, the ended-early answer. */
  function rideTransitions() {
    const out: { transition: EngineTransition; previous: EngineState }[] = [];
    let state = readyState({ trainerless: true });
    const push = (transition: EngineTransition) => {
      out.push({ transition, previous: state });
      state = transition.state;
    };
    push(must(startAfterPreflightCountdown(state, 1000)));
    for (let k = 0; k < 12; k++) {
      const at = state.lastMonotonicMs + 1000;
      push(apply(state, { kind: "advanceTo", monotonicMs: at }));
    }
    push(apply(state, { kind: "manualPause", monotonicMs: state.lastMonotonicMs + 300 }));
    push(apply(state, { kind: "requestEnd", monotonicMs: state.lastMonotonicMs + 100 }));
    push(
      apply(state, {
        kind: "endChoice",
        monotonicMs: state.lastMonotonicMs,
        choice: "save-ended-early",
      }),
    );
    return out;
  }

  it("journals every effect once, in order, gap-free, and the seal then appends nothing", async () => {
    const setup = await journalFixture();
    const id = await startedRecording(setup);
    const writer = createRideRecordingWriter(setup.journal, vi.fn());
    const steps = rideTransitions();
    for (const { transition, previous } of steps) {
      writer.record(transition, wall(transition.state.lastMonotonicMs), true, previous);
    }
    expect(await writer.flush()).toBe(true);
    const expected = steps.flatMap(({ transition }) =>
      transition.effects.filter((e) => e.kind === "journalSample" || e.kind === "journalEvent"),
    );
    const entries = await setup.journal.entries();
    if (!entries.ok) throw new Error("entries");
    expect(entries.value.map((line) => line.effect)).toEqual(expected);
    expect(entries.value.map((line) => line.seq)).toEqual(expected.map((_, i) => i + 1));
    // Samples are stamped with the end of their second: 2000, 3000, ... after the start.
    const sampleStamps = entries.value
      .filter((l) => l.effect.kind === "journalSample")
      .map((l) => l.wallMs);
    expect(sampleStamps).toEqual(sampleStamps.map((_, i) => wall(2000 + 1000 * i)));
    const last = steps[steps.length - 1]!.transition.state;
    const sealed = await setup.journal.seal("ended_early", last, wall(last.lastMonotonicMs));
    expect(sealed.ok && sealed.value.entries.length).toBe(expected.length);
    expect(setup.host.store.textAt(setup.journalPathOf(id))!.trimEnd().split("\n")).toHaveLength(
      expected.length,
    );
  });

  it("a failed append ends recording; what was written stays recoverable", async () => {
    const setup = await journalFixture();
    await startedRecording(setup);
    const onFailed = vi.fn();
    const writer = createRideRecordingWriter(setup.journal, onFailed);
    const steps = rideTransitions();
    for (const { transition, previous } of steps.slice(0, 6)) {
      writer.record(transition, wall(transition.state.lastMonotonicMs), false, previous);
    }
    expect(await writer.flush()).toBe(true);
    const appends = setup.host.faults.calls.filter((c) => c.op === "append").length;
    setup.host.faults.failNth("append", appends + 1);
    for (const { transition, previous } of steps.slice(6)) {
      writer.record(transition, wall(transition.state.lastMonotonicMs), false, previous);
    }
    expect(await writer.flush()).toBe(false);
    expect(onFailed.mock.calls.map(([error]) => error.message)).toEqual([RECORDING_STALLED]);
    expect(setup.host.faults.calls.filter((c) => c.op === "append")).toHaveLength(appends + 1);
    const recovered = await setup.another().recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: {
        kind: "recoverable",
        durableActiveSecond: 4,
        choices: expect.arrayContaining(["save-ended-early"]),
      },
    });
  });
});
