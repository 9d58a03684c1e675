// Crash sweep: a scripted ride is cut off at every host call in turn (before the call runs, and
// after it ran but before its answer arrived); then a fresh page recovers what was left.
import { describe, expect, it } from "vitest";
import { serializeJournalLine, type JournalLine } from "../domain/journal/index";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { fakeJournal, journalOn } from "./support/journal-setup";
import { runScript, scriptedRide, type ScriptRun } from "./support/journal-script";
import type { HostBridge } from "../apps/desktop/web/host/bridge";

const effectText = (effect: JournalLine["effect"]) =>
  serializeJournalLine({ seq: 1, wallMs: 0, effect });

/** What must hold after recovery from any cut, on any store. */
export async function checkRecovery(bridge: HostBridge, run: ScriptRun, ending: string) {
  const setup = await journalOn(bridge);
  const recovered = await setup.journal.recoverRecording();
  if (!recovered.ok) throw new Error(`recovery failed: ${JSON.stringify(recovered.failure)}`);
  const found = recovered.value;
  if (found === null) {
    // Only a start that never committed, or a discard that did, leaves no recording.
    if (ending !== "discard") expect(run.acknowledged).toEqual([]);
    return;
  }
  const entries = found.entries;
  expect(entries.map((l) => l.seq)).toEqual(entries.map((_, i) => i + 1));
  // Nothing acknowledged is lost (unless the rider discarded it), nor appears unsent.
  const discarding = ending === "discard" && run.ended;
  if (discarding && entries.length < run.acknowledged.length) expect(found.kind).toBe("discarded");
  else expect(entries.length).toBeGreaterThanOrEqual(run.acknowledged.length);
  expect(entries.map((l) => effectText(l.effect))).toEqual(
    run.sent.slice(0, entries.length).map(effectText),
  );
  expect(found.choices).toContain("discard");
  if (found.kind !== "recoverable") expect(found.choices).toEqual(["discard"]);
  if (found.choices.includes("save-ended-early"))
    expect(found.durableActiveSecond).toBeGreaterThanOrEqual(0);
  if (found.choices.includes("resume")) {
    expect(await setup.journal.resume(found)).toEqual({ ok: true, value: undefined });
    const ack = await setup.journal.record([{ kind: "journalEvent", event: "resumed" }], 1);
    expect(ack).toMatchObject({ durableSeq: found.journalSeq + 1, stalled: null });
  }
  expect((await setup.journal.discard()).ok).toBe(true);
  expect(await setup.another().recoverRecording()).toEqual({ ok: true, value: null });
}

/** A partition opened once, with nothing recorded yet. */
async function baseline(): Promise<FakeLocalStore> {
  const { host } = await fakeJournal();
  return host.store;
}

describe.each(["seal", "discard"] as const)(
  "a ride ending in %s, cut at every host call",
  (ending) => {
    const steps = scriptedRide(ending);

    it("runs whole and recovers as expected without a cut", async () => {
      const store = (await baseline()).clone();
      const run = await runScript((await journalOn(createFakeHost(store))).journal, steps);
      expect(run.acknowledged.length).toBe(run.sent.length);
      const again = await (await journalOn(createFakeHost(store))).journal.recoverRecording();
      if (ending === "discard") expect(again).toEqual({ ok: true, value: null });
      else
        expect(again).toMatchObject({
          ok: true,
          value: { kind: "finalizing", status: "finalizing" },
        });
    });

    it("recovers a seq-contiguous prefix holding everything acknowledged, with valid choices", async () => {
      const start = await baseline();
      const probe = createFakeHost(start.clone());
      const setup = await journalOn(probe);
      const before = probe.faults.calls.length;
      await runScript(setup.journal, steps);
      const calls = probe.faults.calls.length - before;
      expect(calls).toBeGreaterThan(40);
      for (let at = 1; at <= calls; at++) {
        for (const afterRun of [false, true]) {
          const store = start.clone();
          const host = createFakeHost(store);
          const page = await journalOn(host);
          host.faults.crashAt(host.faults.calls.length + at, { afterRun });
          const run = await runScript(page.journal, steps);
          try {
            await checkRecovery(createFakeHost(store), run, ending);
          } catch (e) {
            throw new Error(
              `cut at call ${at} (${afterRun ? "after" : "before"} it ran): ${String(e)}`,
            );
          }
        }
      }
    });
  },
);
