// Small journal traces for the review tests: one sample per second unless told otherwise.
import type { JournalEventEffect, JournalSampleEffect, ReplayedJournalLine } from "../journal-line";

export const T0 = 1_767_600_000_000;

export function tick(
  workoutTick: number,
  powerWatts?: number,
  extra: Partial<JournalSampleEffect> = {},
): JournalSampleEffect {
  return {
    kind: "journalSample",
    workoutTick,
    activeSecondOrdinal: workoutTick,
    ...(powerWatts === undefined ? {} : { powerWatts }),
    targetWatts: 200,
    intensityPercent: 100,
    ergOn: true,
    ...extra,
  };
}

export function happening(
  event: string,
  extra: Partial<JournalEventEffect> = {},
): JournalEventEffect {
  return { kind: "journalEvent", event, ...extra };
}

/** Lines one second apart, with an extra wall-clock delay before given positions. */
export function lines(
  effects: readonly (JournalSampleEffect | JournalEventEffect)[],
  delays: Readonly<Record<number, number>> = {},
): ReplayedJournalLine[] {
  let wallMs = T0;
  return effects.map((effect, i) => {
    if (i > 0 && effect.kind === "journalSample") wallMs += 1000;
    wallMs += delays[i] ?? 0;
    return { wallMs, effect };
  });
}

/** Samples at consecutive ticks from 0 with the given powers (undefined: no power). */
export function powered(powers: readonly (number | undefined)[]): JournalSampleEffect[] {
  return powers.map((power, i) => tick(i, power));
}
