import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { rideOf, uuid7 } from "../../tests/support/rider-fixtures";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { documentPath } from "../documents/names";
import { openLocalStore } from "../documents/open-store";
import type { LocalRide } from "../records/local-ride";
import { readReview, saveReview } from "./review-store";
import { blank, reviewKey, type ReviewSummary } from "./ride-review";
import { reviewedMetrics } from "./reviewed-metrics";
import { summarize } from "./summarize";
import { lines, powered } from "./testing/journal-trace";

const RIDE = uuid7(1);
const summary: ReviewSummary = summarize(
  { segments: [{ startTick: 0, durationSeconds: 10 }] },
  200,
  lines(powered([200, 210, 190, undefined, 250, 250, 250])),
);

async function setup(rides: object[] = [rideOf(1)]) {
  const store = new FakeLocalStore();
  const host = createFakeHost(store);
  const opened = await openLocalStore(storeDependencies(host));
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  const partition = opened.partition;
  for (const ride of rides) {
    const appended = await partition.rides.append(ride as LocalRide);
    if (!appended.ok) throw new Error(JSON.stringify(appended.failure));
  }
  return { store, host, partition, path: documentPath(partition.partitionId, reviewKey(RIDE)) };
}

describe("reviews are read and saved beside the ride", () => {
  it("names the document after the ride and reads a missing one as blank", async () => {
    expect(reviewKey(RIDE)).toBe(`review-${RIDE}`);
    const { partition } = await setup();
    expect(await readReview(partition, RIDE)).toEqual({ summary: null, rpe: null, note: "" });
    expect(blank).toEqual({ summary: null, rpe: null, note: "" });
  });

  it("merges blank, the stored review and the patch, later members winning", async () => {
    const { partition } = await setup();
    expect(await saveReview(partition, RIDE, { summary })).toBe(true);
    expect(await saveReview(partition, RIDE, { rpe: 7, note: "legs heavy" })).toBe(true);
    expect(await readReview(partition, RIDE)).toEqual({ summary, rpe: 7, note: "legs heavy" });
    expect(await saveReview(partition, RIDE, { rpe: null })).toBe(true);
    expect(await readReview(partition, RIDE)).toEqual({ summary, rpe: null, note: "legs heavy" });
  });

  it.each([
    ["rpe 1", { rpe: 1 }, true],
    ["rpe 10", { rpe: 10 }, true],
    ["rpe 0", { rpe: 0 }, false],
    ["rpe 11", { rpe: 11 }, false],
    ["rpe 2.5", { rpe: 2.5 }, false],
    ["rpe as text", { rpe: "7" }, false],
    ["a note of 1000 characters", { note: "x".repeat(1000) }, true],
    ["a note of 1001 characters", { note: "x".repeat(1001) }, false],
    ["a note that is not text", { note: 12 }, false],
    ["a summary of the wrong shape", { summary: { valid: 3 } }, false],
    ["a field no review has", { mood: "great" }, false],
    ["a value that is not JSON", { summary: { ...summary, drift: NaN } }, false],
    ["a patch that is not an object", "rpe 5", false],
  ])("%s: %s", async (_name, patch, expected) => {
    const { partition } = await setup();
    expect(await saveReview(partition, RIDE, { rpe: 5, note: "before" })).toBe(true);
    expect(await saveReview(partition, RIDE, patch as object)).toBe(expected);
    const after = await readReview(partition, RIDE);
    if (expected)
      expect(after).toEqual({ summary: null, rpe: 5, note: "before", ...(patch as object) });
    else expect(after).toEqual({ summary: null, rpe: 5, note: "before" });
  });

  it("refuses a review for a ride that is not in the rides document", async () => {
    const { partition, store, path } = await setup([rideOf(2)]);
    expect(await saveReview(partition, RIDE, { rpe: 5 })).toBe(false);
    expect(store.textAt(path)).toBeUndefined();
    const empty = await setup([]);
    expect(await saveReview(empty.partition, RIDE, { rpe: 5 })).toBe(false);
  });

  it.each([
    ["the temporary file cannot be written", "writeText"],
    ["the temporary file cannot be moved in place", "move"],
  ] as const)("a failed write, when %s, leaves the stored review whole", async (_name, op) => {
    const { partition, host, store, path } = await setup();
    expect(await saveReview(partition, RIDE, { summary, rpe: 4, note: "first" })).toBe(true);
    const before = store.textAt(path);
    host.faults.failNth(op, host.faults.calls.filter((c) => c.op === op).length + 1);
    expect(await saveReview(partition, RIDE, { rpe: 9, note: "second" })).toBe(false);
    expect(store.textAt(path)).toBe(before);
    expect(await readReview(partition, RIDE)).toEqual({ summary, rpe: 4, note: "first" });
    expect(store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
  });

  it("answers false when the rides document cannot be read", async () => {
    const { partition, host } = await setup();
    host.faults.crashAt(host.faults.calls.length + 1);
    expect(await saveReview(partition, RIDE, { rpe: 5 })).toBe(false);
    await expect(readReview(partition, RIDE)).rejects.toThrow("Read failed");
  });

  it("writes a summary past the storage reserve, but nothing else", async () => {
    const { partition, store } = await setup();
    store.freeBytes = 1_000;
    expect(await saveReview(partition, RIDE, { note: "low on space" })).toBe(false);
    expect(await saveReview(partition, RIDE, { summary })).toBe(true);
    expect(await readReview(partition, RIDE)).toEqual({ summary, rpe: null, note: "" });
  });

  it("a stored review of the wrong shape fails the read and blocks saving", async () => {
    const { partition } = await setup();
    expect(await partition.documents.write(reviewKey(RIDE), { summary: null, rpe: 3 })).toEqual({
      ok: true,
    });
    await expect(readReview(partition, RIDE)).rejects.toThrow("Read failed");
    expect(await saveReview(partition, RIDE, { note: "x" })).toBe(false);
  });
});

describe("reviewedMetrics", () => {
  const ride = rideOf(1) as LocalRide; // 3600 active seconds, 200 W average
  const withValid = (valid: number): ReviewSummary => ({ ...summary, valid });
  it.each([
    ["no summary", null, ride],
    ["every second with power", withValid(3600), ride],
    [
      "a quarter of the seconds without power",
      withValid(2700),
      {
        ...ride,
        averagePowerWatts: (200 * 3600) / 2700,
        normalizedPowerWatts: null,
        intensityFactor: null,
        tss: null,
      },
    ],
    [
      "no second with power",
      withValid(0),
      {
        ...ride,
        averagePowerWatts: null,
        normalizedPowerWatts: null,
        intensityFactor: null,
        tss: null,
      },
    ],
  ] as const)("%s", (_name, given, expected) => {
    expect(reviewedMetrics(ride, given)).toEqual(expected);
  });
  it("keeps a missing average missing", () => {
    const powerless = { ...ride, averagePowerWatts: null };
    expect(reviewedMetrics(powerless, withValid(10)).averagePowerWatts).toBeNull();
  });
  it("answers the very ride when nothing changes", () => {
    expect(reviewedMetrics(ride, withValid(3600))).toBe(ride);
  });
});
