// Small builders of journal samples and events, and a writer run over a list of them.
import { sha256Bytes } from "../../domain/hashing/sha256";
import { createFitWriter, type FitWriter } from "../fit-writer";
import type { JournalEvent, JournalSample } from "../journal-input";

export const START_MS = 1_767_600_000_000; // 2026-01-05T08:00:00Z
export const FTP = 250;

export function sample(ordinal: number, extra: Partial<JournalSample> = {}): JournalSample {
  return {
    kind: "journalSample",
    workoutTick: ordinal,
    activeSecondOrdinal: ordinal,
    targetWatts: 200,
    intensityPercent: 100,
    ergOn: true,
    ...extra,
  };
}

export function event(name: string, extra: Record<string, unknown> = {}): JournalEvent {
  return { kind: "journalEvent", event: name, ...extra } as JournalEvent;
}

/** One step of a script: a sample or event, optionally at an explicit elapsed ordinal. */
export type Step = readonly [JournalSample | JournalEvent, number?];

export function newWriter(init: Partial<Parameters<typeof createFitWriter>[0]> = {}): FitWriter {
  const created = createFitWriter({
    startedAtWallMs: START_MS,
    ftpWatts: FTP,
    sha256: sha256Bytes,
    ...init,
  });
  if (!created.ok) throw new Error(JSON.stringify(created.issues));
  return created.value;
}

/** Appends every step and fails loudly at the first refusal. */
export function run(writer: FitWriter, steps: readonly Step[]): FitWriter {
  for (const [entry, ordinal] of steps) {
    const appended =
      entry.kind === "journalSample"
        ? writer.appendSample(entry, ordinal)
        : writer.appendEvent(entry, ordinal);
    if (!appended.ok)
      throw new Error(`${JSON.stringify(entry)}: ${JSON.stringify(appended.issues)}`);
  }
  return writer;
}

/** countdown-finished, n samples with the given extras, ended completed. */
export function simpleRide(
  n: number,
  extra: (i: number) => Partial<JournalSample> = () => ({}),
): Step[] {
  return [
    [event("ride-started")],
    [event("countdown-finished")],
    ...Array.from({ length: n }, (_, i): Step => [sample(i, extra(i))]),
    [event("ended", { outcome: "completed" })],
  ];
}

export function finalizedBytes(
  steps: readonly Step[],
  outcome: "completed" | "ended_early" = "completed",
): Uint8Array {
  const done = run(newWriter(), steps).finalize(outcome);
  if (!done.ok) throw new Error(JSON.stringify(done.issues));
  return done.value.bytes;
}
