// A 3-hour ride (10,800 records) through the FIT writer, beside the FIT library's encoder fed the
// same messages directly. The writer's checks, copies, summary and hash should cost at most 2 x
// the bare encoding.
import { Encoder, type Mesg } from "@garmin/fitsdk";
import { bench, describe } from "vitest";
import { sha256Bytes } from "../domain/hashing/sha256";
import { activityMessages } from "./activity-messages";
import { FIT_EPOCH_MS } from "./fit-time";
import { createFitWriter } from "./fit-writer";
import { event, sample, START_MS, type Step } from "./testing/ride-script";

const SECONDS = 10_800;
const steps: Step[] = [[event("ride-started")], [event("countdown-finished")]];
for (let i = 0; i < SECONDS; i++) {
  if (i > 0 && i % 1800 === 0)
    steps.push([event("intensity-changed", { percent: 100 + i / 1800 })]);
  steps.push([
    sample(i, {
      powerWatts: 180 + ((i * 7) % 60),
      cadenceRpm: 85 + (i % 9),
      heartRateBpm: 120 + ((i >> 6) % 40),
      receiptMonotonicMs: i * 1000 + 12.5,
    }),
  ]);
}
steps.push([event("ended", { outcome: "completed" })]);

function writeRide(): Uint8Array {
  const created = createFitWriter({
    startedAtWallMs: START_MS,
    ftpWatts: 250,
    sha256: sha256Bytes,
  });
  if (!created.ok) throw new Error("writer");
  const writer = created.value;
  for (const [entry, ordinal] of steps) {
    const appended =
      entry.kind === "journalSample"
        ? writer.appendSample(entry, ordinal)
        : writer.appendEvent(entry, ordinal);
    if (!appended.ok) throw new Error(JSON.stringify(appended.issues));
  }
  const done = writer.finalize("completed");
  if (!done.ok) throw new Error(JSON.stringify(done.issues));
  return done.value.bytes;
}

const checkpoint = (() => {
  const created = createFitWriter({
    startedAtWallMs: START_MS,
    ftpWatts: 250,
    sha256: sha256Bytes,
  });
  if (!created.ok) throw new Error("writer");
  for (const [entry] of steps)
    if (entry.kind === "journalSample") created.value.appendSample(entry);
    else created.value.appendEvent(entry);
  const made = created.value.checkpoint();
  if (!made.ok) throw new Error("checkpoint");
  return made.value;
})();
const messages = activityMessages({
  startSecond: (START_MS - FIT_EPOCH_MS) / 1000,
  ftpWatts: 250,
  entries: checkpoint.entries,
  lastElapsedOrdinal: SECONDS,
});

describe(`3-hour ride, ${SECONDS} records`, () => {
  bench(
    "bare library encoder (baseline)",
    () => {
      const encoder = new Encoder();
      for (const message of messages) encoder.onMesg(message.mesgNum, message.fields as Mesg);
      encoder.close();
    },
    { time: 3_000, warmupIterations: 2 },
  );
  bench("FIT writer: appends, finalize and hash", () => void writeRide(), {
    time: 3_000,
    warmupIterations: 2,
  });
});
