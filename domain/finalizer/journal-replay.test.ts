import { describe, expect, it } from "vitest";
import { MESG_NUM } from "../../fit/codec";
import { expectSoundFit } from "../../fit/testing/sound-fit";
import { newWriter, START_MS } from "../../fit/testing/ride-script";
import {
  SUPERSEDED_SAMPLE_CASES,
  rideSupersededCase,
  type JournalMark,
} from "../engine/superseded-samples.fixture";
import type { JournalLine } from "../journal/journal-line";
import { event, sample } from "../../tests/support/journal-setup";
import {
  elapsedOrdinalsFor,
  fitReading,
  replayIntoFitWriter,
  replayMetrics,
  withoutOverwrittenSamples,
} from "./index";

const lineAt = (wallSecond: number, effect: JournalLine["effect"], seq = 1): JournalLine => ({
  seq,
  wallMs: START_MS + Math.round(wallSecond * 1000),
  effect,
});

function linesOf(journal: readonly JournalMark[]): JournalLine[] {
  return journal.map((mark, i) =>
    lineAt(
      i + 1,
      "jumped" in mark
        ? event("jumped", { activeSeconds: mark.jumped })
        : sample(mark.ordinal, { workoutTick: mark.tick }),
      i + 1,
    ),
  );
}

describe("the replay keeps the samples the superseded-sample table keeps", () => {
  it.each(SUPERSEDED_SAMPLE_CASES)("$name", (table) => {
    const lines = linesOf(table.journal);
    const kept = withoutOverwrittenSamples(lines);
    expect(kept.filter((line) => line.effect.kind === "journalSample")).toEqual(
      table.surviving.map((i) => lines[i]),
    );
    // Events keep their places.
    expect(kept.filter((line) => line.effect.kind === "journalEvent")).toEqual(
      lines.filter((line) => line.effect.kind === "journalEvent"),
    );
  });

  it.each(SUPERSEDED_SAMPLE_CASES)(
    "$name: ridden by the engine, the FIT file holds exactly the survivors",
    async (table) => {
      const { state, journal } = rideSupersededCase(table);
      const lines = [
        lineAt(0, event("countdown-finished")),
        ...journal.map((effect, i) => lineAt(i + 1, effect)),
        lineAt(journal.length + 1, event("ended", { outcome: "ended_early" })),
      ];
      if (state.activeWorkoutSeconds === 0) return expect(table.surviving).toEqual([]);
      const writer = newWriter();
      expect(replayIntoFitWriter(writer, lines, START_MS)).toEqual({ ok: true, value: undefined });
      const fit = writer.finalize("ended_early");
      if (!fit.ok) throw new Error(JSON.stringify(fit.issues));
      const { sdk } = await expectSoundFit(fit.value.bytes);
      expect(sdk.filter((m) => m.mesgNum === MESG_NUM.record)).toHaveLength(table.surviving.length);
      expect(replayMetrics(lines).activeSeconds).toBe(state.activeWorkoutSeconds);
    },
  );
});

describe("elapsed ordinals", () => {
  const s = (n: number) => sample(n);
  const e = (name: string) => event(name);
  const cases: [string, [number, JournalLine["effect"]][], number[]][] = [
    [
      "a first sample 3 s after the start gets ordinal 3",
      [
        [0, e("countdown-finished")],
        [3.2, s(0)],
        [4.1, s(1)],
      ],
      [0, 3, 4],
    ],
    [
      "ten samples inside one wall second get 1 to 10",
      Array.from({ length: 10 }, (_, i): [number, JournalLine["effect"]] => [0.05 * i, s(i)]),
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
    ],
    [
      "events inside the ride share the ordinal of the sample before them",
      [
        [0, e("ride-started")],
        [1, s(0)],
        [1.5, e("paused")],
        [9, e("resumed")],
        [10, s(1)],
      ],
      [0, 1, 1, 1, 10],
    ],
    [
      "events after the last sample follow the wall clock",
      [
        [1, s(0)],
        [2, s(1)],
        [2.5, e("paused")],
        [30.7, e("ended")],
      ],
      [1, 2, 2, 30],
    ],
    [
      "samples never run behind the wall clock after a silence",
      [
        [1, s(0)],
        [7.9, s(1)],
        [8.2, s(2)],
      ],
      [1, 7, 8],
    ],
    [
      "a line before the start counts from 0",
      [
        [-2, s(0)],
        [-1, s(1)],
      ],
      [1, 2],
    ],
  ];
  it.each(cases)("%s", (_name, script, ordinals) => {
    const lines = script.map(([second, effect]) => lineAt(second, effect));
    expect(elapsedOrdinalsFor(lines, START_MS)).toEqual(ordinals);
  });
});

describe("readings FIT cannot hold are replayed as absent", () => {
  const cases: [
    string,
    "powerWatts" | "cadenceRpm" | "heartRateBpm",
    number,
    number | undefined,
  ][] = [
    ["cadence 254.4 rounds to 254", "cadenceRpm", 254.4, 254],
    ["cadence 254.5 rounds to 255, which FIT cannot hold", "cadenceRpm", 254.5, undefined],
    ["cadence 255", "cadenceRpm", 255, undefined],
    ["heart rate 300", "heartRateBpm", 300, undefined],
    ["heart rate 0", "heartRateBpm", 0, 0],
    ["power 65,534", "powerWatts", 65_534, 65_534],
    ["power 70,000", "powerWatts", 70_000, undefined],
    ["power -0.4 rounds to 0", "powerWatts", -0.4, 0],
    ["power -1", "powerWatts", -1, undefined],
  ];
  it.each(cases)("%s", (_name, reading, value, expected) => {
    expect(fitReading(reading, value)).toBe(expected);
  });

  it("the writer gets them absent and the metrics leave them out", async () => {
    const lines = [
      lineAt(0, event("countdown-finished")),
      lineAt(1, sample(0, { powerWatts: 70_000, cadenceRpm: 90.5, heartRateBpm: 300 })),
      lineAt(2, sample(1, { powerWatts: 200.4, cadenceRpm: 255, heartRateBpm: 140 })),
      lineAt(3, event("ended", { outcome: "completed" })),
    ];
    const writer = newWriter();
    expect(replayIntoFitWriter(writer, lines, START_MS).ok).toBe(true);
    const fit = writer.finalize("completed");
    if (!fit.ok) throw new Error("finalize");
    const { sdk } = await expectSoundFit(fit.value.bytes);
    const records = sdk
      .filter((m) => m.mesgNum === MESG_NUM.record)
      .map(({ fields }) => {
        const { timestamp: _timestamp, ...readings } = fields;
        return readings;
      });
    expect(records).toEqual([{ cadence: 91 }, { power: 200, heartRate: 140 }]);
    const metrics = replayMetrics(lines);
    expect(metrics).toMatchObject({
      activeSeconds: 2,
      maxPowerWatts: 200.4,
      averagePowerWatts: 100.2,
      maxCadenceRpm: 90.5,
      maxHeartRateBpm: 140,
    });
  });

  it("answers the writer's first refusal", () => {
    const lines = [lineAt(1, sample(0)), lineAt(2, sample(1))];
    const refused = replayIntoFitWriter(newWriter(), lines, START_MS);
    expect(refused.ok === false && refused.issues[0].code).toBe("timer-stopped");
  });
});
