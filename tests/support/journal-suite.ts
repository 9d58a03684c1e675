// The ride journal's behaviour over any `local_store`: the fake tree or the real SQLite store
// through the headless host. Only the file-system port is used to look at what was stored.
import { describe, expect, it } from "vitest";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";
import { pedal, ridingState } from "../../domain/engine/fixtures";
import { serializeEngineSnapshot } from "../../domain/engine/snapshot";
import {
  CHECKPOINT_DOCUMENT,
  JOURNAL_QUARANTINE,
  recordingDirectory,
  serializeJournalLine,
  type JournalLine,
} from "../../domain/journal/index";
import { withFaultPlan } from "./fake-local-store";
import { event, journalOn, sample, started, type JournalSetup } from "./journal-setup";
import { runScript, scriptedRide } from "./journal-script";

export interface SuiteStore {
  readonly bridge: HostBridge;
  close(): Promise<void>;
}

const lineText = (seq: number, effect: JournalLine["effect"]) =>
  serializeJournalLine({ seq, wallMs: 1000 * seq, effect });
const GOOD = lineText(1, sample(0)) + lineText(2, sample(1)) + lineText(3, event("paused"));

async function textOf(setup: JournalSetup, path: string) {
  return setup.deps.fileSystem.readText(path);
}

async function quarantinedTexts(setup: JournalSetup, id: string): Promise<string[]> {
  const dir = recordingDirectory(setup.partition.partitionId, id);
  const names = (await setup.deps.fileSystem.list(dir)).filter((n) => JOURNAL_QUARANTINE.test(n));
  return Promise.all(names.map((n) => textOf(setup, `${dir}/${n}`)));
}

export function describeJournalSuite(name: string, open: () => Promise<SuiteStore>) {
  describe(`the ride journal on ${name}`, () => {
    const withStore = (test: (bridge: HostBridge) => Promise<void>) => async () => {
      const store = await open();
      try {
        await test(store.bridge);
      } finally {
        await store.close();
      }
    };

    it(
      "records a whole ride, seals it and a fresh page finds it finalizing, line for line",
      withStore(async (bridge) => {
        const setup = await journalOn(bridge);
        const run = await runScript(setup.journal, scriptedRide("seal"));
        expect(run.acknowledged).toEqual(run.sent);
        const recovered = await (await journalOn(bridge)).journal.recoverRecording();
        if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
        expect(recovered.value).toMatchObject({
          kind: "finalizing",
          status: "finalizing",
          choices: ["discard"],
        });
        expect(recovered.value.entries.map((l) => l.effect)).toEqual(run.sent);
        expect(recovered.value.entries.map((l) => l.seq)).toEqual(run.sent.map((_, i) => i + 1));
      }),
    );

    it(
      "an append that landed but lost its answer is not written twice",
      withStore(async (inner) => {
        const bridge = withFaultPlan(inner);
        const setup = await journalOn(bridge);
        const id = await started(setup);
        await setup.journal.record([sample(0)], 1000);
        const appends = bridge.faults.calls.filter((c) => c.op === "append").length;
        bridge.faults.failNth("append", appends + 1, "storage", { afterRun: true });
        expect((await setup.journal.record([sample(1)], 2000)).stalled).toMatchObject({
          kind: "io",
        });
        expect(await setup.journal.record([event("paused")], 3000)).toEqual({
          durableSeq: 3,
          durableActiveSecond: 1,
          stalled: null,
        });
        expect(await textOf(setup, setup.journalPathOf(id))).toBe(GOOD);
      }),
    );

    it.each([
      ["a torn last line", lineText(4, sample(2)).slice(0, 40)],
      ["a line with a gap in seq", lineText(5, sample(2)) + lineText(6, sample(3))],
      ["non-JSON bytes", "\u0001\u00ff not a line\n" + lineText(4, sample(2))],
      [
        "a torn line ending in multi-byte characters",
        lineText(4, sample(2)).slice(0, 30) + "\u20ac\u{1f6b2}",
      ],
    ])("%s is cut off at the byte and kept aside", (_name, tail) =>
      withStore(async (bridge) => {
        const setup = await journalOn(bridge);
        const id = await started(setup);
        await setup.journal.record([sample(0)], 1000);
        await setup.journal.record([sample(1)], 2000);
        await setup.journal.record([event("paused")], 3000);
        await setup.deps.fileSystem.appendText(setup.journalPathOf(id), tail);
        const read = await setup.another().entries();
        expect(read.ok && read.value.map((l) => l.seq)).toEqual([1, 2, 3]);
        expect(await textOf(setup, setup.journalPathOf(id))).toBe(GOOD);
        expect(await quarantinedTexts(setup, id)).toEqual([tail]);
      })(),
    );

    it(
      "resume cuts the journal back to the checkpoint and records on from there",
      withStore(async (bridge) => {
        const setup = await journalOn(bridge);
        const id = await started(setup);
        for (let i = 0; i < 5; i++) await setup.journal.record([sample(i)], 1000 * (i + 1));
        const written = await setup.partition.documents.write(CHECKPOINT_DOCUMENT, {
          journalSeq: 5,
          snapshot: serializeEngineSnapshot(pedal(ridingState(), 1000, 5).state),
        });
        expect(written.ok).toBe(true);
        for (let i = 5; i < 8; i++) await setup.journal.record([sample(i)], 1000 * (i + 1));
        const page = await journalOn(bridge);
        const recovered = await page.journal.recoverRecording();
        if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
        expect(recovered.value.choices).toEqual(["resume", "save-ended-early", "discard"]);
        expect(await page.journal.resume(recovered.value)).toEqual({ ok: true, value: undefined });
        expect((await quarantinedTexts(setup, id))[0]?.trimEnd().split("\n")).toHaveLength(3);
        expect(await page.journal.record([sample(5)], 9000)).toMatchObject({
          durableSeq: 6,
          stalled: null,
        });
        const text = await textOf(setup, setup.journalPathOf(id));
        expect(
          text
            .trimEnd()
            .split("\n")
            .map((l) => JSON.parse(l).seq),
        ).toEqual([1, 2, 3, 4, 5, 6]);
      }),
    );

    it(
      "discard removes the recording; the next recovery finds none",
      withStore(async (bridge) => {
        const setup = await journalOn(bridge);
        const id = await started(setup);
        await setup.journal.record([sample(0)], 1000);
        expect((await setup.journal.discard()).ok).toBe(true);
        expect(
          await setup.deps.fileSystem.exists(recordingDirectory(setup.partition.partitionId, id)),
        ).toBe(false);
        expect(await setup.another().recoverRecording()).toEqual({ ok: true, value: null });
      }),
    );
  });
}
