// After a rewind the journal holds seconds recorded twice; only the later recording counts.
import type { ReplayedJournalLine } from "./journal-line";

/**
 * Walking back from the end with a bound (+infinity at first): a sample at or above the bound was
 * re-recorded later and is dropped, otherwise it lowers the bound to its ordinal; a jumped event
 * lowers the bound to its activeSeconds. Everything kept stays in journal order.
 */
export function withoutOverwrittenSamples<L extends ReplayedJournalLine>(lines: readonly L[]): L[] {
  const kept: L[] = [];
  let bound = Infinity;
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i]!;
    const effect = line.effect;
    if (effect.kind === "journalSample") {
      if (effect.activeSecondOrdinal >= bound) continue;
      bound = effect.activeSecondOrdinal;
    } else if (effect.event === "jumped" && typeof effect.activeSeconds === "number") {
      bound = Math.min(bound, effect.activeSeconds);
    }
    kept.push(line);
  }
  return kept.reverse();
}
