// The journal suite on the fake store and on the real SQLite store through the headless host;
// the crash sweep once on the real store; and hosts killed with SIGKILL in the middle of a
// recording, then recovered by a new host over the same data folder.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import type { CommandArgs, HostBridge } from "../apps/desktop/web/host/bridge";
import { serializeJournalLine } from "../domain/journal/index";
import { createFakeHost, withFaultPlan } from "./support/fake-local-store";
import { startHarness, type HarnessHost } from "./support/harness";
import { harnessServesStore, startStoreHarness } from "./support/harness-store";
import { journalOn, sample, started } from "./support/journal-setup";
import { runScript, scriptedRide } from "./support/journal-script";
import { describeJournalSuite } from "./support/journal-suite";
import { checkRecovery } from "./support/journal-recovery-check";

describeJournalSuite("the fake store", async () => ({
  bridge: createFakeHost(),
  close: async () => {},
}));

const realStore = await harnessServesStore();

describe.runIf(realStore)("on the real store", () => {
  describeJournalSuite("the real SQLite store", async () => {
    const { host, close } = await startStoreHarness();
    return { bridge: host, close };
  });

  it(
    "a ride cut at every host call recovers everything acknowledged",
    { timeout: 180_000 },
    async () => {
      const steps = scriptedRide("seal", 3);
      const probe = await startStoreHarness();
      const counted = withFaultPlan(probe.host);
      const setup = await journalOn(counted);
      const before = counted.faults.calls.length;
      await runScript(setup.journal, steps);
      const calls = counted.faults.calls.length - before;
      await probe.close();
      for (let at = 1; at <= calls; at++) {
        for (const afterRun of [false, true]) {
          const harness = await startStoreHarness();
          try {
            const bridge = withFaultPlan(harness.host);
            const page = await journalOn(bridge);
            bridge.faults.crashAt(bridge.faults.calls.length + at, { afterRun });
            const run = await runScript(page.journal, steps);
            await checkRecovery(harness.host, run, "seal");
          } catch (e) {
            throw new Error(
              `cut at call ${at} (${afterRun ? "after" : "before"} it ran): ${String(e)}`,
            );
          } finally {
            await harness.close();
          }
        }
      }
    },
  );

  describe("a host killed during a recording", () => {
    const folders: string[] = [];
    const hosts: HarnessHost[] = [];
    const start = async (folder: string) => {
      const host = await startHarness({ args: ["--data-dir", folder] });
      hosts.push(host);
      return host;
    };
    afterEach(async () => {
      await Promise.all(hosts.splice(0).map((h) => h.close()));
      for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
    });

    const lines = (n: number) =>
      Array.from({ length: n }, (_, i) =>
        serializeJournalLine({ seq: i + 1, wallMs: 1000 * (i + 1), effect: sample(i) }),
      );

    it("between appends: a new host recovers every acknowledged line", async () => {
      const folder = mkdtempSync(join(tmpdir(), "velandro-journal-"));
      folders.push(folder);
      const first = await start(folder);
      const setup = await journalOn(first);
      const id = await started(setup);
      for (let i = 0; i < 10; i++) {
        expect((await setup.journal.record([sample(i)], 1000 * (i + 1))).stalled).toBeNull();
      }
      await first.kill();

      const second = await start(folder);
      const recovered = await (await journalOn(second)).journal.recoverRecording();
      if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
      expect(recovered.value).toMatchObject({
        recordingId: id,
        kind: "recoverable",
        durableActiveSecond: 9,
      });
      expect(recovered.value.entries.map((l) => serializeJournalLine(l))).toEqual(lines(10));
      // The only checkpoint is the start's, which the journal covers.
      expect(recovered.value).toMatchObject({ journalSeq: 0, snapshot: { phase: "preflight" } });
      expect(recovered.value.choices).toEqual(["resume", "save-ended-early", "discard"]);
    });

    it("between an append and its answer: the landed line is there, once, and recording goes on", async () => {
      const folder = mkdtempSync(join(tmpdir(), "velandro-journal-"));
      folders.push(folder);
      const first = await start(folder);
      let killOnAppend = Infinity;
      let appends = 0;
      const dying: HostBridge = {
        async invoke(command: string, args: CommandArgs = {}) {
          const op = (args.request as { op?: string } | undefined)?.op;
          if (op === "append" && ++appends === killOnAppend) {
            // The append runs on the host and answers; the host dies before the page hears it.
            await first.invoke(command, args).catch(() => undefined);
            await first.kill();
            throw new Error("harness exited");
          }
          return first.invoke(command, args);
        },
        createChannel: (...a) => first.createChannel(...a),
      };
      const setup = await journalOn(dying);
      await started(setup);
      for (let i = 0; i < 5; i++) await setup.journal.record([sample(i)], 1000 * (i + 1));
      killOnAppend = appends + 1;
      expect((await setup.journal.record([sample(5)], 6000)).stalled).toMatchObject({ kind: "io" });
      expect(setup.journal.ack().durableSeq).toBe(5);

      const second = await start(folder);
      const page = await journalOn(second);
      const recovered = await page.journal.recoverRecording();
      if (!recovered.ok || !recovered.value) throw new Error(JSON.stringify(recovered));
      expect(recovered.value.entries.map((l) => serializeJournalLine(l))).toEqual(lines(6));
      expect(page.journal.ack()).toEqual({ durableSeq: 6, durableActiveSecond: 5, stalled: null });
      expect((await page.journal.record([sample(6)], 7000)).durableSeq).toBe(7);
    });
  });
});
