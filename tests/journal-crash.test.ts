// Crash sweep: a scripted ride is cut off at every host call in turn (before the call runs, and
// after it ran but before its answer arrived); then a fresh page recovers what was left.
import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { fakeJournal, journalOn } from "./support/journal-setup";
import { checkRecovery } from "./support/journal-recovery-check";
import { runScript, scriptedRide } from "./support/journal-script";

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
