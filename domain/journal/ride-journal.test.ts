import { describe, expect, it } from "vitest";
import { createFakeHost } from "../../tests/support/fake-local-store";
import {
  event,
  fakeJournal,
  sample,
  started,
  START_INPUT,
} from "../../tests/support/journal-setup";
import { recordingOf } from "../../tests/support/rider-fixtures";
import { documentPath } from "../documents/names";
import { ridingState, stateInPhase } from "../engine/fixtures";
import { withFields } from "../engine/transitions";
import { CHECKPOINT_DOCUMENT, HEADER_DOCUMENT, recordingsDirectory } from "./journal-files";
import { serializeJournalLine } from "./journal-line";

const state = ridingState();
const at = (seconds: number) => withFields(state, { activeWorkoutSeconds: seconds });

async function payloadOf(setup: Awaited<ReturnType<typeof fakeJournal>>, document: string) {
  const text = setup.host.store.textAt(documentPath(setup.partition.partitionId, document));
  return text === undefined ? undefined : JSON.parse(text);
}

describe("start", () => {
  it.each([
    [33_554_431, false],
    [33_554_432, true],
  ])("with %i free bytes: proceeds %s", async (free, proceeds) => {
    const setup = await fakeJournal();
    setup.host.store.freeBytes = free;
    const result = await setup.journal.start(START_INPUT);
    if (proceeds) expect(result.ok).toBe(true);
    else
      expect(result).toEqual({
        ok: false,
        failure: { kind: "low-storage", availableBytes: 33_554_431, requiredBytes: 33_554_432 },
      });
  });

  it("leaves an empty journal, a checkpoint at seq 0 of the initial state and the pointer", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    expect(setup.host.store.textAt(setup.journalPathOf(id))).toBe("");
    const checkpoint = await payloadOf(setup, CHECKPOINT_DOCUMENT);
    const header = await payloadOf(setup, HEADER_DOCUMENT);
    expect(checkpoint.payload.journalSeq).toBe(0);
    expect(checkpoint.payload.snapshot).toEqual(header.payload.initialSnapshot);
    expect(header.payload).toMatchObject({
      recordingId: id,
      journalSchemaVersion: 1,
      release: { appVersion: "1.15.1", runtimeVersion: "1.15.1" },
      deviceCapabilities: { powerRange: null },
    });
    const pointer = await setup.partition.recording.read();
    expect(pointer).toEqual({
      ok: true,
      value: {
        id,
        riderId: setup.partition.partitionId,
        workoutVersionId: START_INPUT.workoutVersionId,
        ftpRecordId: START_INPUT.ftpRecordId,
        startedAt: new Date(START_INPUT.startedAtWallMs).toISOString(),
        status: "recording",
      },
    });
    // The id is a version 7 UUID of the start time.
    expect(parseInt(id.replace(/-/g, "").slice(0, 12), 16)).toBe(START_INPUT.startedAtWallMs);
    expect(setup.journal.ack()).toEqual({ durableSeq: 0, durableActiveSecond: -1, stalled: null });
  });

  it("refuses while a recording is registered and touches nothing", async () => {
    const setup = await fakeJournal();
    const pid = setup.partition.partitionId;
    await setup.partition.recording.write({ ...recordingOf(5), riderId: pid });
    const leftover = `${recordingsDirectory(pid)}/other/journal.ndjson`;
    setup.host.store.execute({ op: "directory", path: `${recordingsDirectory(pid)}/other` });
    setup.host.store.execute({ op: "writeText", path: leftover, text: "x" });
    const before = setup.host.store.paths();
    const calls = setup.host.faults.calls.length;
    expect(await setup.journal.start(START_INPUT)).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "recording-exists" },
    });
    expect(setup.host.store.paths()).toEqual(before);
    expect(setup.host.faults.calls.slice(calls).every((c) => c.op !== "remove")).toBe(true);
  });

  it("sweeps what an uncommitted start left behind", async () => {
    const setup = await fakeJournal();
    const pid = setup.partition.partitionId;
    setup.host.store.execute({ op: "directory", path: `${recordingsDirectory(pid)}/orphan` });
    await setup.partition.documents.write(HEADER_DOCUMENT, { left: true });
    const id = await started(setup);
    expect(
      setup.host.store.paths().filter((p) => p.startsWith(recordingsDirectory(pid) + "/")),
    ).toEqual([`${recordingsDirectory(pid)}/${id}`, setup.journalPathOf(id)]);
  });

  it.each([
    ["a header that does not parse", { ftpWatts: 0 }, "header"],
    ["device capabilities that are not JSON", { deviceCapabilities: { at: NaN } }, "header"],
    ["a workout version that is not an id", { workoutVersionId: "nope" }, "metadata"],
  ])("refuses %s", async (_name, input, reason) => {
    const setup = await fakeJournal();
    expect(await setup.journal.start({ ...START_INPUT, ...input })).toEqual({
      ok: false,
      failure: { kind: "invalid", reason },
    });
    expect(
      (await setup.partition.recording.read()).ok && (await setup.partition.recording.read()),
    ).toEqual({
      ok: true,
      value: null,
    });
  });

  it("answers io initialize-journal when the empty journal cannot be made", async () => {
    const setup = await fakeJournal();
    setup.host.faults.failNth("append", 1);
    const result = await setup.journal.start(START_INPUT);
    expect(result).toMatchObject({
      ok: false,
      failure: { kind: "io", operation: "initialize-journal" },
    });
    expect(await setup.partition.recording.read()).toEqual({ ok: true, value: null });
  });
});

describe("record", () => {
  it("appends only journal effects, one line per effect, in one append", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    const appends = () => setup.host.faults.calls.filter((c) => c.op === "append").length;
    const before = appends();
    const ack = await setup.journal.record(
      [
        sample(0),
        { kind: "metricsSample", powerWatts: 150 },
        { kind: "trainerIntent", intent: "pause" },
      ],
      1000,
    );
    expect(ack).toEqual({ durableSeq: 1, durableActiveSecond: 0, stalled: null });
    expect(appends() - before).toBe(1);
    expect(setup.host.store.textAt(setup.journalPathOf(id))).toBe(
      serializeJournalLine({ seq: 1, wallMs: 1000, effect: sample(0) }),
    );
  });

  it.each([
    ["powerWatts", [sample(1, { powerWatts: NaN })], 2000],
    ["heartRateBpm", [sample(1, { heartRateBpm: Infinity })], 2000],
    ["wallMs", [sample(1)], NaN],
  ])("a non-finite %s is refused without using a seq", async (field, effects, wallMs) => {
    const setup = await fakeJournal();
    const id = await started(setup);
    await setup.journal.record([sample(0)], 1000);
    expect(await setup.journal.record(effects, wallMs)).toEqual({
      durableSeq: 1,
      durableActiveSecond: 0,
      stalled: { kind: "invalid-sample", field },
    });
    expect(setup.journal.ack().stalled).toBeNull();
    expect(await setup.journal.record([sample(1)], 2000)).toMatchObject({ durableSeq: 2 });
    expect(setup.host.store.textAt(setup.journalPathOf(id))?.split("\n")[1]).toContain('"seq":2');
  });

  it("without a recording answers no-active-recording, unstored", async () => {
    const setup = await fakeJournal();
    expect((await setup.journal.record([sample(0)], 1000)).stalled).toEqual({
      kind: "no-active-recording",
    });
    expect(setup.journal.ack().stalled).toBeNull();
  });

  it("an append that landed but answered a failure is not written twice", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    await setup.journal.record([sample(0)], 1000);
    setup.host.faults.failNth("append", 3, "storage", { afterRun: true });
    const stalled = await setup.journal.record([sample(1), event("paused")], 2000);
    expect(stalled.stalled).toEqual({
      kind: "io",
      operation: "appendText",
      path: setup.journalPathOf(id),
    });
    const next = await setup.journal.record([sample(2)], 3000);
    expect(next).toEqual({ durableSeq: 4, durableActiveSecond: 2, stalled: null });
    const seqs = setup.host.store
      .textAt(setup.journalPathOf(id))!
      .trimEnd()
      .split("\n")
      .map((l) => JSON.parse(l).seq);
    expect(seqs).toEqual([1, 2, 3, 4]);
  });

  it("an append that failed before landing is sent again", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    setup.host.faults.failNth("append", 2);
    expect((await setup.journal.record([sample(0)], 1000)).stalled).toMatchObject({ kind: "io" });
    expect(await setup.journal.record([sample(1)], 2000)).toEqual({
      durableSeq: 2,
      durableActiveSecond: 1,
      stalled: null,
    });
    expect(setup.host.store.textAt(setup.journalPathOf(id))).toBe(
      serializeJournalLine({ seq: 1, wallMs: 1000, effect: sample(0) }) +
        serializeJournalLine({ seq: 2, wallMs: 2000, effect: sample(1) }),
    );
  });

  it("a jump back lowers the durable second below its target", async () => {
    const setup = await fakeJournal();
    await started(setup);
    await setup.journal.record(
      Array.from({ length: 100 }, (_, i) => sample(i)),
      1000,
    );
    expect(
      (await setup.journal.record([event("jumped", { activeSeconds: 40 })], 2000))
        .durableActiveSecond,
    ).toBe(39);
  });
});

describe("checkpoint", () => {
  const checkpointRevision = (setup: Awaited<ReturnType<typeof fakeJournal>>) =>
    JSON.parse(
      setup.host.store.textAt(documentPath(setup.partition.partitionId, CHECKPOINT_DOCUMENT))!,
    ).revision as number;

  it("writes when forced, after an event, after 10,000 ms, and not otherwise", async () => {
    const setup = await fakeJournal();
    await started(setup);
    const t0 = START_INPUT.startedAtWallMs;
    await setup.journal.record([sample(0)], t0 + 1000);
    expect(await setup.journal.checkpoint(at(1), t0 + 4000)).toEqual({ ok: true, value: false });
    expect(await setup.journal.checkpoint(at(1), t0 + 8000)).toEqual({ ok: true, value: false });
    await setup.journal.record([event("paused")], t0 + 8500);
    expect(await setup.journal.checkpoint(at(1), t0 + 9000)).toEqual({ ok: true, value: true });
    expect(await setup.journal.checkpoint(at(1), t0 + 18_999)).toEqual({ ok: true, value: false });
    expect(await setup.journal.checkpoint(at(1), t0 + 19_000)).toEqual({ ok: true, value: true });
    expect(await setup.journal.checkpoint(at(1), t0 + 19_001, { force: true })).toEqual({
      ok: true,
      value: true,
    });
    expect(checkpointRevision(setup)).toBe(4);
  });

  it("a wall clock set back re-bases the interval", async () => {
    const setup = await fakeJournal();
    await started(setup);
    const t0 = START_INPUT.startedAtWallMs;
    expect((await setup.journal.checkpoint(at(0), t0 - 60_000)).ok).toBe(true);
    expect(await setup.journal.checkpoint(at(0), t0 - 55_000)).toEqual({ ok: true, value: false });
    expect(await setup.journal.checkpoint(at(0), t0 - 50_000)).toEqual({ ok: true, value: true });
  });

  it("fails stalled when the state runs more than a second ahead of the journal", async () => {
    const setup = await fakeJournal();
    await started(setup);
    await setup.journal.record(
      Array.from({ length: 11 }, (_, i) => sample(i)),
      1000,
    );
    expect(await setup.journal.checkpoint(at(12), 2000, { force: true })).toEqual({
      ok: false,
      failure: { kind: "stalled" },
    });
    expect(await setup.journal.checkpoint(at(11), 2000, { force: true })).toEqual({
      ok: true,
      value: true,
    });
  });

  it("a failed write forces the next call, which then writes", async () => {
    const setup = await fakeJournal();
    await started(setup);
    const writes = setup.host.faults.calls.filter((c) => c.op === "writeText").length;
    setup.host.faults.failNth("writeText", writes + 1);
    const failed = await setup.journal.checkpoint(at(0), START_INPUT.startedAtWallMs + 100, {
      force: true,
    });
    expect(failed).toMatchObject({ ok: false, failure: { kind: "store" } });
    expect(await setup.journal.checkpoint(at(0), START_INPUT.startedAtWallMs + 200)).toEqual({
      ok: true,
      value: true,
    });
  });

  it("stores the durable seq and the snapshot of the state", async () => {
    const setup = await fakeJournal();
    await started(setup);
    await setup.journal.record([sample(0), sample(1)], 1000);
    await setup.journal.checkpoint(at(2), 2000, { force: true });
    const { payload } = JSON.parse(
      setup.host.store.textAt(documentPath(setup.partition.partitionId, CHECKPOINT_DOCUMENT))!,
    );
    expect(payload.journalSeq).toBe(2);
    expect(payload.snapshot.activeWorkoutSeconds).toBe(2);
  });
});

describe("seal", () => {
  const finalized = stateInPhase("finalized");

  it("appends ended when it is missing, writes the final checkpoint and marks the pointer", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    await setup.journal.record([sample(0)], 1000);
    const sealed = await setup.journal.seal("ended_early", finalized, 5000);
    expect(sealed).toMatchObject({
      ok: true,
      value: { recordingId: id, outcome: "ended_early", durableActiveSecond: 0 },
    });
    if (!sealed.ok) return;
    expect(sealed.value.entries.map((l) => l.seq)).toEqual([1, 2]);
    expect(sealed.value.entries[1]).toEqual({
      seq: 2,
      wallMs: 5000,
      effect: event("ended", { outcome: "ended_early" }),
    });
    expect(
      (await setup.partition.recording.read()).ok && (await setup.partition.recording.read()),
    ).toMatchObject({
      value: { status: "finalizing" },
    });
    expect((await payloadOf(setup, CHECKPOINT_DOCUMENT)).payload.journalSeq).toBe(2);
    expect((await setup.journal.record([sample(1)], 6000)).stalled).toEqual({ kind: "sealed" });
    expect(await setup.journal.checkpoint(finalized, 6000)).toEqual({
      ok: false,
      failure: { kind: "sealed" },
    });
  });

  it("is idempotent for the same outcome and appends nothing when ended is already last", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    await setup.journal.record([sample(0), event("ended", { outcome: "completed" })], 1000);
    const text = setup.host.store.textAt(setup.journalPathOf(id));
    expect((await setup.journal.seal("completed", finalized, 2000)).ok).toBe(true);
    expect((await setup.another().seal("completed", finalized, 3000)).ok).toBe(true);
    expect(setup.host.store.textAt(setup.journalPathOf(id))).toBe(text);
  });

  it.each([
    [[event("ended", { outcome: "ended_early" })], "ended_early"],
    [[event("discarded")], "discarded"],
  ])("refuses a journal that ended otherwise: terminal %#", async (tail, outcome) => {
    const setup = await fakeJournal();
    await started(setup);
    await setup.journal.record([sample(0), ...tail], 1000);
    expect(await setup.journal.seal("completed", finalized, 2000)).toEqual({
      ok: false,
      failure: { kind: "terminal", outcome },
    });
  });

  it("refuses a non-finite wall time and a missing recording", async () => {
    const setup = await fakeJournal();
    expect(await setup.journal.seal("completed", finalized, NaN)).toEqual({
      ok: false,
      failure: { kind: "invalid-argument", field: "wallMs" },
    });
    expect(await setup.journal.seal("completed", finalized, 1)).toEqual({
      ok: false,
      failure: { kind: "no-active-recording" },
    });
  });

  it("a failed final checkpoint is retried by the next seal without a second ended line", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    await setup.journal.record([sample(0)], 1000);
    const writes = setup.host.faults.calls.filter((c) => c.op === "writeText").length;
    setup.host.faults.failNth("writeText", writes + 1);
    expect((await setup.journal.seal("completed", finalized, 2000)).ok).toBe(false);
    expect((await setup.journal.seal("completed", finalized, 3000)).ok).toBe(true);
    const lines = setup.host.store.textAt(setup.journalPathOf(id))!.trimEnd().split("\n");
    expect(lines.map((l) => JSON.parse(l).effect.event ?? "sample")).toEqual(["sample", "ended"]);
  });
});

describe("discard", () => {
  it("removes the recording's files, both documents and the pointer; the journal is idle", async () => {
    const setup = await fakeJournal();
    await started(setup);
    await setup.journal.record([sample(0)], 1000);
    expect(await setup.journal.discard()).toEqual({ ok: true, value: undefined });
    const pid = setup.partition.partitionId;
    expect(
      setup.host.store.paths().filter((p) => p.startsWith(recordingsDirectory(pid) + "/")),
    ).toEqual([]);
    expect(await payloadOf(setup, CHECKPOINT_DOCUMENT)).toBeUndefined();
    expect(await payloadOf(setup, HEADER_DOCUMENT)).toBeUndefined();
    expect(await setup.partition.recording.read()).toEqual({ ok: true, value: null });
    expect((await setup.journal.record([sample(0)], 1000)).stalled).toEqual({
      kind: "no-active-recording",
    });
    expect((await setup.journal.start(START_INPUT)).ok).toBe(true);
  });
});

describe("the chain", () => {
  it("runs operations in call order, and a store that throws everywhere fails them without rejecting", async () => {
    const host = createFakeHost();
    const setup = await fakeJournal(host);
    await started(setup);
    host.faults.crashAt(host.faults.calls.length + 1);
    const results = await Promise.all([
      setup.journal.record([sample(0)], 1000),
      setup.journal.checkpoint(at(0), 2000, { force: true }),
      setup.journal.seal("completed", stateInPhase("finalized"), 3000),
      setup.journal.discard(),
      setup.journal.recoverRecording(),
      setup.journal.entries(),
    ]);
    expect(results[0]).toMatchObject({ stalled: { kind: "io", operation: "appendText" } });
    for (const result of results.slice(1)) expect(result).toMatchObject({ ok: false });
  });

  it("ack answers at once, before queued work has run", async () => {
    const setup = await fakeJournal();
    await started(setup);
    const pending = setup.journal.record([sample(0)], 1000);
    expect(setup.journal.ack().durableSeq).toBe(0);
    await pending;
    expect(setup.journal.ack().durableSeq).toBe(1);
  });
});
