// How far the durable journal reaches, and how it ended.
import { withoutOverwrittenSamples } from "../rides/overwritten-samples";
import type { RideOutcome } from "../records/value-lists";
import type { JournalLine } from "./journal-line";

/**
 * The ordinal of the last sample that no later "jumped" event takes back (-1 when none): a
 * backward jump supersedes the seconds from its target, the same rule the ride's replay applies.
 */
export function durableActiveSecondOf(lines: readonly JournalLine[]): number {
  const counted = withoutOverwrittenSamples(lines);
  for (let i = counted.length - 1; i >= 0; i--) {
    const effect = counted[i]!.effect;
    if (effect.kind === "journalSample") return effect.activeSecondOrdinal;
  }
  return -1;
}

/** The durable active second after `lines` were appended to a journal that stood at `from`. */
export function durableActiveSecondAfter(from: number, lines: readonly JournalLine[]): number {
  let second = from;
  for (const { effect } of lines) {
    if (effect.kind === "journalSample") second = effect.activeSecondOrdinal;
    else if (effect.event === "jumped") second = Math.min(second, effect.activeSeconds - 1);
  }
  return second;
}

export function endedOutcomeOf(lines: readonly JournalLine[]): RideOutcome | null {
  const effect = lines[lines.length - 1]?.effect;
  return effect?.kind === "journalEvent" && effect.event === "ended" ? effect.outcome : null;
}

export function discardedTailOf(lines: readonly JournalLine[]): boolean {
  const effect = lines[lines.length - 1]?.effect;
  return effect?.kind === "journalEvent" && effect.event === "discarded";
}

/** An "ended" or "discarded" line: nothing may follow it. */
export function isTerminalLine(line: JournalLine): boolean {
  const { effect } = line;
  return (
    effect.kind === "journalEvent" && (effect.event === "ended" || effect.event === "discarded")
  );
}
