// Reading a journal back as far as it is valid, after repairing what a crash leaves: a temporary
// journal that was never moved into place, and a torn or corrupt tail. A journal file is only
// ever replaced whole (temporary file, then move); a cut-off tail goes to a quarantine file and
// is never deleted here.
import { journalFailed, ioFailed, journalOk, type JournalResult } from "./journal-failures";
import type { JournalRuntime, RideJournalDependencies } from "./journal-dependencies";
import {
  journalPath,
  journalQuarantineName,
  journalTempMs,
  journalTempName,
  JOURNAL_FILENAME,
  recordingDirectory,
} from "./journal-files";
import type { JournalLine } from "./journal-line";
import { scanJournalText } from "./journal-text";

export interface DurableJournal {
  readonly entries: readonly JournalLine[];
  readonly quarantinedTail: string | null;
}

/** Newest first by the millisecond part, ties by name descending. */
function temporaryJournals(names: readonly string[]): string[] {
  return names
    .map((name) => ({ name, ms: journalTempMs(name) }))
    .filter((t): t is { name: string; ms: number } => t.ms !== null)
    .sort((a, b) => b.ms - a.ms || (a.name < b.name ? 1 : a.name > b.name ? -1 : 0))
    .map((t) => t.name);
}

/** A journal missing beside temporary journals becomes the newest of them; the rest go. */
async function promoteTemporaryJournal(
  deps: RideJournalDependencies,
  recordingId: string,
): Promise<JournalResult<void>> {
  const fs = deps.fileSystem;
  const directory = recordingDirectory(deps.partition.partitionId, recordingId);
  const journal = journalPath(deps.partition.partitionId, recordingId);
  try {
    if (!(await fs.exists(directory))) return journalOk(undefined);
    const temps = temporaryJournals(await fs.list(directory));
    if (temps.length === 0) return journalOk(undefined);
    let moved: string | null = null;
    if (!(await fs.exists(journal))) {
      const newest = temps[0]!;
      if (await fs.moveIfAbsent(`${directory}/${newest}`, journal)) moved = newest;
    }
    for (const name of temps) if (name !== moved) await fs.remove(`${directory}/${name}`);
    return journalOk(undefined);
  } catch {
    return ioFailed("recover-temp", journal);
  }
}

/**
 * Replaces the journal by `prefix`, keeping `suffix` (when not empty) in a quarantine file first.
 * A crash between the two leaves a temporary journal that the next read promotes or removes.
 */
export async function promoteJournalPrefix(
  deps: RideJournalDependencies,
  runtime: JournalRuntime,
  recordingId: string,
  prefix: string,
  suffix: string,
): Promise<JournalResult<string | null>> {
  const fs = deps.fileSystem;
  const directory = recordingDirectory(deps.partition.partitionId, recordingId);
  const journal = `${directory}/${JOURNAL_FILENAME}`;
  try {
    let quarantined: string | null = null;
    if (suffix.length > 0) {
      const ms = Math.floor(deps.clock.nowMs());
      const name = journalQuarantineName(ms, deps.random.randomBytes(4), ++runtime.pathCounter);
      quarantined = `${directory}/${name}`;
      await fs.writeText(quarantined, suffix);
    }
    const ms = Math.floor(deps.clock.nowMs());
    const temp = `${directory}/${journalTempName(ms, deps.random.randomBytes(8), ++runtime.pathCounter)}`;
    await fs.writeText(temp, prefix);
    await fs.move(temp, journal);
    return journalOk(quarantined);
  } catch {
    return ioFailed("quarantine-tail", journal);
  }
}

export async function readDurableJournal(
  deps: RideJournalDependencies,
  runtime: JournalRuntime,
  recordingId: string,
): Promise<JournalResult<DurableJournal>> {
  const promoted = await promoteTemporaryJournal(deps, recordingId);
  if (!promoted.ok) return promoted;
  const fs = deps.fileSystem;
  const journal = journalPath(deps.partition.partitionId, recordingId);
  let present: boolean;
  try {
    present = await fs.exists(journal);
  } catch {
    return ioFailed("exists", journal);
  }
  if (!present) return journalOk({ entries: [], quarantinedTail: null });
  let text: string;
  try {
    text = await fs.readText(journal);
  } catch {
    return ioFailed("readText", journal);
  }
  if (typeof text !== "string") return ioFailed("readText", journal);
  const scan = scanJournalText(text);
  if (scan.corruptFrom === null) return journalOk({ entries: scan.lines, quarantinedTail: null });
  const cut = await promoteJournalPrefix(
    deps,
    runtime,
    recordingId,
    text.slice(0, scan.goodLength),
    text.slice(scan.goodLength),
  );
  if (!cut.ok) return journalFailed(cut.failure);
  return journalOk({ entries: scan.lines, quarantinedTail: cut.value });
}
