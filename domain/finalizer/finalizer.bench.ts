// A 3-hour ride (10,800 records) finalized from its sealed journal to a validated FIT file: the
// journal read and recovered, replayed, encoded, validated, stored and released. Beside it, the
// FIT writer alone fed the same records. The whole finalize should stay under 1 s.
import { bench, describe } from "vitest";
import { createFitWriter } from "../../fit/index";
import { contentOf } from "../content/fixtures";
import { STARTED_AT_WALL_MS } from "../engine/fixtures";
import { sha256Bytes } from "../hashing/sha256";
import { finalizerOn, fixtureReading, sealedRide } from "../../tests/support/finalizer-setup";
import { elapsedOrdinalsFor, withoutOverwrittenSamples } from "./journal-replay";
import type { JournalLine } from "../journal/journal-line";
import type { JournalEvent, JournalSample } from "../../fit/journal-input";

const SECONDS = 10_800;
const { setup, recordingId } = await sealedRide(
  [
    { pedal: SECONDS, reading: fixtureReading },
    {
      event: (state) => ({ kind: "requestEnd", monotonicMs: state.lastMonotonicMs + 200 }),
    },
    {
      event: (state) => ({
        kind: "endChoice",
        monotonicMs: state.lastMonotonicMs + 200,
        choice: "save-ended-early",
      }),
    },
  ],
  { content: contentOf([[SECONDS + 600, 60, 75]]) },
);
const sealed = setup.host.store;
const entries = await setup.another().entries();
if (!entries.ok) throw new Error("the sealed journal cannot be read");
const lines: JournalLine[] = withoutOverwrittenSamples(entries.value);
if (lines.filter((l) => l.effect.kind === "journalSample").length !== SECONDS)
  throw new Error(
    `expected one record per second, found ${lines.filter((l) => l.effect.kind === "journalSample").length}`,
  );
const startedAtWallMs = STARTED_AT_WALL_MS;
const ordinals = elapsedOrdinalsFor(lines, startedAtWallMs);

function writerAlone(): void {
  const created = createFitWriter({ startedAtWallMs, ftpWatts: 200, sha256: sha256Bytes });
  if (!created.ok) throw new Error("writer");
  const writer = created.value;
  for (let i = 0; i < lines.length; i++) {
    const { effect } = lines[i]!;
    const appended =
      effect.kind === "journalSample"
        ? writer.appendSample(
            {
              ...effect,
              cadenceRpm: Math.round(effect.cadenceRpm!),
            } as JournalSample,
            ordinals[i],
          )
        : writer.appendEvent(effect as JournalEvent, ordinals[i]);
    if (!appended.ok) throw new Error(JSON.stringify(appended.issues));
  }
  const done = writer.finalize("ended_early");
  if (!done.ok) throw new Error(JSON.stringify(done.issues));
}

async function finalizeFromJournal(): Promise<void> {
  const f = await finalizerOn(sealed.clone());
  const outcome = await f.finalizer.finalizePendingRide(recordingId);
  if (outcome.kind !== "finalized" || !outcome.released) throw new Error(JSON.stringify(outcome));
}

describe(`3-hour ride, ${SECONDS} records`, () => {
  bench("FIT writer alone, same records (baseline)", writerAlone, {
    time: 2_000,
    warmupIterations: 2,
  });
  bench("finalize from the sealed journal to a validated, stored FIT file", finalizeFromJournal, {
    time: 4_000,
    warmupIterations: 1,
    iterations: 5,
  });
});
