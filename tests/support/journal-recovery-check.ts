// What must hold after recovery from a ride cut off anywhere, on any store.
import { expect } from "vitest";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";
import { serializeJournalLine, type JournalLine } from "../../domain/journal/index";
import { journalOn } from "./journal-setup";
import type { ScriptRun } from "./journal-script";

const effectText = (effect: JournalLine["effect"]) =>
  serializeJournalLine({ seq: 1, wallMs: 0, effect });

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
