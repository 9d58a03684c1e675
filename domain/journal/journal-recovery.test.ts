import { describe, expect, it } from "vitest";
import { event, fakeJournal, sample, started } from "../../tests/support/journal-setup";
import { documentPath } from "../documents/names";
import { apply, pedal, ridingState } from "../engine/fixtures";
import { serializeEngineSnapshot } from "../engine/snapshot";
import type { EngineState } from "../engine/engine-types";
import {
  CHECKPOINT_DOCUMENT,
  HEADER_DOCUMENT,
  JOURNAL_QUARANTINE,
  recordingDirectory,
  recordingsDirectory,
} from "./journal-files";
import { serializeJournalLine, type JournalLine } from "./journal-line";
import { parseJournalText } from "./journal-text";

type Setup = Awaited<ReturnType<typeof fakeJournal>>;

const lineText = (seq: number, effect: JournalLine["effect"], wallMs = 1000 * seq) =>
  serializeJournalLine({ seq, wallMs, effect });
const utf8 = (text: string) => new TextEncoder().encode(text);

function quarantined(setup: Setup, id: string): string[] {
  const dir = recordingDirectory(setup.partition.partitionId, id);
  return setup.host.store
    .paths()
    .filter((p) => p.startsWith(dir + "/") && JOURNAL_QUARANTINE.test(p.slice(dir.length + 1)));
}

/** A started recording whose journal holds three good lines. */
async function withThreeLines() {
  const setup = await fakeJournal();
  const id = await started(setup);
  await setup.journal.record([sample(0)], 1000);
  await setup.journal.record([sample(1)], 2000);
  await setup.journal.record([event("paused")], 3000);
  return { setup, id, path: setup.journalPathOf(id) };
}

const GOOD = lineText(1, sample(0)) + lineText(2, sample(1)) + lineText(3, event("paused"));

describe("bad tails are cut at the exact byte and quarantined", () => {
  const next = lineText(4, sample(2));
  it.each([
    ["a torn last line", next.slice(0, 40)],
    ["a line with a gap in seq", lineText(5, sample(2)) + lineText(6, sample(3))],
    ["non-JSON bytes", "\u0000\u00ff\ufffe not a line\n" + next],
    ["an empty line in the middle", "\n" + next],
    ["a multi-byte character cut in half", next.slice(0, 60) + "\u20ac\ud83d"],
    ["a line the parser refuses", next.replace('"seq":4', '"seq":4,"x":1') + next],
  ])("%s", async (_name, tail) => {
    const { setup, id, path } = await withThreeLines();
    setup.host.store.execute({ op: "append", path, text: tail });
    const bytesBefore = utf8(setup.host.store.textAt(path)!);
    const scan = parseJournalText(setup.host.store.textAt(path)!);
    expect(scan.goodByteLength).toBe(utf8(GOOD).length);
    expect(scan.corruptFrom).toBe(utf8(GOOD).length);

    const read = await setup.another().entries();
    expect(read.ok && read.value.map((l) => l.seq)).toEqual([1, 2, 3]);
    expect(setup.host.store.textAt(path)).toBe(GOOD);
    const aside = quarantined(setup, id);
    expect(aside).toHaveLength(1);
    const kept = utf8(setup.host.store.textAt(aside[0]!)!);
    expect([...utf8(GOOD), ...kept]).toEqual([...bytesBefore]);
    // Nothing is left to repair on the next read.
    expect((await setup.another().entries()).ok).toBe(true);
    expect(quarantined(setup, id)).toHaveLength(1);
  });

  it("text that ends right after a newline is entirely valid", () => {
    expect(parseJournalText(GOOD)).toMatchObject({
      corruptFrom: null,
      goodByteLength: utf8(GOOD).length,
    });
    expect(parseJournalText("")).toEqual({ lines: [], goodByteLength: 0, corruptFrom: null });
  });

  it("a journal that is not UTF-8 at all is an io failure, and the file stays", async () => {
    const { setup, path } = await withThreeLines();
    setup.host.store.putTextBytes(path, Uint8Array.from([...utf8(GOOD), 0xe2, 0x82]));
    expect(await setup.another().entries()).toEqual({
      ok: false,
      failure: { kind: "io", operation: "readText", path },
    });
    expect(setup.host.store.paths()).toContain(path);
  });
});

describe("temporary journals", () => {
  const temp = (ms: number, n: number) => `.journal.ndjson.tmp-${ms}-${"ab".repeat(8)}-${n}`;

  it("with no journal the newest becomes the journal and the rest are removed", async () => {
    const { setup, id, path } = await withThreeLines();
    const dir = recordingDirectory(setup.partition.partitionId, id);
    setup.host.store.execute({ op: "remove", path });
    setup.host.store.execute({
      op: "writeText",
      path: `${dir}/${temp(5, 1)}`,
      text: lineText(1, sample(0)),
    });
    setup.host.store.execute({ op: "writeText", path: `${dir}/${temp(9, 2)}`, text: GOOD });
    setup.host.store.execute({
      op: "writeText",
      path: `${dir}/.journal.ndjson.tmp-9-AB`,
      text: "x",
    });
    const read = await setup.another().entries();
    expect(read.ok && read.value).toHaveLength(3);
    expect(setup.host.store.paths().filter((p) => p.startsWith(dir + "/"))).toEqual([
      `${dir}/.journal.ndjson.tmp-9-AB`,
      path,
    ]);
  });

  it("beside a journal every temporary journal is removed", async () => {
    const { setup, id, path } = await withThreeLines();
    const dir = recordingDirectory(setup.partition.partitionId, id);
    setup.host.store.execute({ op: "writeText", path: `${dir}/${temp(5, 1)}`, text: "old" });
    setup.host.store.execute({
      op: "writeText",
      path: `${dir}/.journal.ndjson.tmp-7-0a`,
      text: "x",
    });
    await setup.another().entries();
    expect(setup.host.store.paths().filter((p) => p.startsWith(dir + "/"))).toEqual([path]);
    expect(setup.host.store.textAt(path)).toBe(GOOD);
  });
});

function rodeFor(seconds: number): EngineState {
  return pedal(ridingState(), 1000, seconds).state;
}

async function writeCheckpoint(setup: Setup, journalSeq: number, snapshot: unknown) {
  const written = await setup.partition.documents.write(CHECKPOINT_DOCUMENT, {
    journalSeq,
    snapshot,
  });
  if (!written.ok) throw new Error("checkpoint");
}

/** 30 samples, 20 events (lines 31..50), then samples 30..45 (lines 51..66). */
async function rideWithLaterSamples() {
  const setup = await fakeJournal();
  const id = await started(setup);
  for (let i = 0; i < 30; i++) await setup.journal.record([sample(i)], 1000 * (i + 1));
  for (let i = 0; i < 20; i++) {
    await setup.journal.record([event("target-changed", { watts: 100 + i })], 31_000 + i);
  }
  await writeCheckpoint(setup, 50, serializeEngineSnapshot(rodeFor(30)));
  for (let i = 30; i <= 45; i++) await setup.journal.record([sample(i)], 1000 * (i + 21));
  return { setup, id };
}

describe("recovery", () => {
  it("without a pointer sweeps the recordings and both documents and answers null", async () => {
    const setup = await fakeJournal();
    const pid = setup.partition.partitionId;
    setup.host.store.execute({ op: "directory", path: `${recordingsDirectory(pid)}/left` });
    await setup.partition.documents.write(HEADER_DOCUMENT, { left: 1 });
    await setup.partition.documents.write(CHECKPOINT_DOCUMENT, { left: 1 });
    expect(await setup.journal.recoverRecording()).toEqual({ ok: true, value: null });
    expect(
      setup.host.store.paths().filter((p) => p.startsWith(recordingsDirectory(pid) + "/")),
    ).toEqual([]);
    expect(setup.host.store.textAt(documentPath(pid, HEADER_DOCUMENT))).toBeUndefined();
    expect(setup.host.store.textAt(documentPath(pid, CHECKPOINT_DOCUMENT))).toBeUndefined();
  });

  it("a pointer whose directory is missing is discarded, with only discard offered", async () => {
    const { setup, id } = await withThreeLines();
    setup.host.store.execute({
      op: "remove",
      path: recordingDirectory(setup.partition.partitionId, id),
    });
    const recovered = await setup.another().recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: { kind: "discarded", choices: ["discard"] },
    });
  });

  it("keeps its own directory and removes others", async () => {
    const { setup, id } = await withThreeLines();
    const pid = setup.partition.partitionId;
    setup.host.store.execute({ op: "directory", path: `${recordingsDirectory(pid)}/stray` });
    await setup.another().recoverRecording();
    expect(setup.host.store.paths().filter((p) => /recordings\/[^/]+$/.test(p))).toEqual([
      recordingDirectory(pid, id),
    ]);
  });

  it("a checkpoint at 50 covered by the journal offers all three choices, and resume cuts back to it", async () => {
    const { setup, id } = await rideWithLaterSamples();
    const journal = setup.another();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
    expect(recovered.value).toMatchObject({
      kind: "recoverable",
      journalSeq: 50,
      durableActiveSecond: 45,
      status: "recording",
      choices: ["resume", "save-ended-early", "discard"],
      effects: [event("resumed-from-snapshot")],
    });
    expect(recovered.value.snapshot).toMatchObject({
      phase: "manual-pause",
      activeWorkoutSeconds: 30,
    });
    expect(recovered.value.entries).toHaveLength(66);
    expect(recovered.value.resumeEntries).toHaveLength(50);

    expect(await journal.resume(recovered.value)).toEqual({ ok: true, value: undefined });
    const path = setup.journalPathOf(id);
    expect(setup.host.store.textAt(path)!.trimEnd().split("\n")).toHaveLength(50);
    const aside = quarantined(setup, id);
    expect(aside).toHaveLength(1);
    expect(
      setup.host.store
        .textAt(aside[0]!)!
        .trimEnd()
        .split("\n")
        .map((l) => JSON.parse(l).seq),
    ).toEqual(Array.from({ length: 16 }, (_, i) => 51 + i));
    expect(journal.ack()).toEqual({ durableSeq: 50, durableActiveSecond: 29, stalled: null });
    expect(await journal.record([sample(30)], 99_000)).toMatchObject({
      durableSeq: 51,
      stalled: null,
    });
  });

  it("a resume whose prefix no longer matches the file is refused", async () => {
    const { setup, id } = await rideWithLaterSamples();
    const journal = setup.another();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || !recovered.value) throw new Error("recover");
    const path = setup.journalPathOf(id);
    const text = setup.host.store.textAt(path)!;
    setup.host.store.execute({
      op: "writeText",
      path,
      text: text.replace('"wallMs":1000,', '"wallMs":1001,'),
    });
    expect(await journal.resume(recovered.value)).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "resume" },
    });
    const noResume = { ...recovered.value, choices: ["discard" as const] };
    expect(await journal.resume(noResume)).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "resume" },
    });
  });

  it("a corrupt checkpoint is quarantined; the initial snapshot at journalSeq 0 gives no resume", async () => {
    const { setup } = await withThreeLines();
    const pid = setup.partition.partitionId;
    const path = documentPath(pid, CHECKPOINT_DOCUMENT);
    const stored = JSON.parse(setup.host.store.textAt(path)!);
    stored.payloadSha256 = "0".repeat(64);
    setup.host.store.execute({ op: "writeText", path, text: JSON.stringify(stored) });
    const recovered = await setup.another().recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: {
        kind: "recoverable",
        journalSeq: 0,
        resumeEntries: [],
        choices: ["save-ended-early", "discard"],
        snapshot: { phase: "preflight", activeWorkoutSeconds: 0 },
      },
    });
    expect(setup.host.store.textAt(path)).toBeUndefined();
    expect(
      setup.host.store.paths().filter((p) => p.includes("recording-checkpoint.corrupt-")),
    ).toHaveLength(1);
  });

  it("a checkpoint whose snapshot breaks an invariant is quarantined and the initial snapshot used", async () => {
    const { setup } = await withThreeLines();
    const broken = { ...serializeEngineSnapshot(rodeFor(2)), activeTimeAnchorMs: null };
    await writeCheckpoint(setup, 3, broken);
    const recovered = await setup.another().recoverRecording();
    if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
    expect(recovered.value.snapshot.phase).toBe("preflight");
    expect(recovered.value.choices).not.toContain("resume");
    expect(recovered.value.choices).toEqual(["save-ended-early", "discard"]);
    const pid = setup.partition.partitionId;
    expect(setup.host.store.textAt(documentPath(pid, CHECKPOINT_DOCUMENT))).toBeUndefined();
    const aside = setup.host.store
      .paths()
      .filter((p) => p.includes("recording-checkpoint.corrupt-"));
    expect(JSON.parse(setup.host.store.textAt(aside[0]!)!).payload.snapshot).toEqual(broken);
  });

  it("a checkpoint in ending followed only by ended early recovers finalized, for the finalizer", async () => {
    const setup = await fakeJournal();
    const id = await started(setup);
    const ridden = pedal(ridingState(), 1000, 10).state;
    const ending = apply(ridden, { kind: "requestEnd", monotonicMs: 11_000 }).state;
    for (let i = 0; i < 40; i++) await setup.journal.record([sample(i % 10)], 1000 + i);
    await writeCheckpoint(setup, 40, serializeEngineSnapshot(ending));
    await setup.journal.record([event("ended", { outcome: "ended_early" })], 50_000);
    const journal = setup.another();
    const recovered = await journal.recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: {
        recordingId: id,
        kind: "finalizing",
        choices: ["discard"],
        effects: [],
        snapshot: { phase: "finalized", outcome: "ended_early" },
      },
    });
    // A finalizing recording is sealed: nothing more is recorded into it.
    expect((await journal.record([sample(11)], 60_000)).stalled).toEqual({ kind: "sealed" });
  });

  it("a sealed pointer is finalizing, and its seal with the same outcome goes through again", async () => {
    const { setup } = await withThreeLines();
    await setup.journal.record([event("ended", { outcome: "ended_early" })], 4000);
    const finalState = apply(rodeFor(3), { kind: "requestEnd", monotonicMs: 5000 }).state;
    expect((await setup.journal.seal("ended_early", finalState, 5000)).ok).toBe(true);
    const finalizer = setup.another();
    expect(await finalizer.recoverRecording()).toMatchObject({
      ok: true,
      value: { kind: "finalizing", status: "finalizing", choices: ["discard"] },
    });
  });

  it.each([
    [
      "a header of another recording",
      async (setup: Setup) => {
        const read = JSON.parse(
          setup.host.store.textAt(documentPath(setup.partition.partitionId, HEADER_DOCUMENT))!,
        );
        await setup.partition.documents.write(HEADER_DOCUMENT, {
          ...read.payload,
          recordingId: "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b",
        });
      },
    ],
    [
      "a header of a newer journal schema",
      async (setup: Setup) => {
        const read = JSON.parse(
          setup.host.store.textAt(documentPath(setup.partition.partitionId, HEADER_DOCUMENT))!,
        );
        await setup.partition.documents.write(HEADER_DOCUMENT, {
          ...read.payload,
          journalSchemaVersion: 2,
        });
      },
    ],
    [
      "a missing header",
      async (setup: Setup) => void (await setup.partition.documents.clear(HEADER_DOCUMENT)),
    ],
    [
      "a torn header",
      async (setup: Setup) => {
        const path = documentPath(setup.partition.partitionId, HEADER_DOCUMENT);
        setup.host.store.execute({ op: "writeText", path, text: "{" });
      },
    ],
  ])("%s makes the recording invalid header, and the journal stays", async (_name, spoil) => {
    const { setup, path } = await withThreeLines();
    await spoil(setup);
    expect(await setup.another().recoverRecording()).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "header" },
    });
    expect(setup.host.store.textAt(path)).toBe(GOOD);
  });

  it("without a parsed checkpoint the prefix ends at the last sample the state accounts for", async () => {
    const { setup } = await withThreeLines();
    await setup.partition.documents.write(
      CHECKPOINT_DOCUMENT,
      serializeEngineSnapshot(rodeFor(1)) as never,
    );
    const recovered = await setup.another().recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: { journalSeq: 1, choices: ["save-ended-early", "discard"] },
    });
  });

  it("entries without a recording answer no-active-recording", async () => {
    const setup = await fakeJournal();
    expect(await setup.journal.entries()).toEqual({
      ok: false,
      failure: { kind: "no-active-recording" },
    });
  });
});
