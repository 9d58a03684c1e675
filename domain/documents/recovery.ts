// Turning temporary files left by an interrupted write into documents, or removing them.
import { removeQuietly } from "./atomic-write";
import type { LocalStoreDependencies } from "./dependencies";
import { parseEnvelope, type ExpectedDocument } from "./envelope";
import { ioFailure, okWrite, type WriteResult } from "./failures";
import {
  documentPath,
  joinPath,
  partitionDirectory,
  PARTITIONS_DIRECTORY,
  ROOT_DOCUMENT,
  ROOT_PATH,
  temporaryGroup,
} from "./names";
import { serializePartitionTask } from "./task-chains";

/** Restores one document from its temporary files: the valid one of highest revision wins. */
async function recoverInto(
  deps: LocalStoreDependencies,
  target: string,
  candidates: readonly string[],
  expected: ExpectedDocument,
): Promise<WriteResult> {
  const fs = deps.fileSystem;
  let present: boolean;
  try {
    present = await fs.exists(target);
  } catch {
    return okWrite();
  }
  if (present) {
    for (const path of candidates) await removeQuietly(deps, path);
    return okWrite();
  }
  const valid: { path: string; revision: number }[] = [];
  for (const path of candidates) {
    let text: string;
    try {
      text = await fs.readText(path);
    } catch {
      return okWrite();
    }
    const parsed = safeParse(text, expected, deps);
    if (parsed === null) await removeQuietly(deps, path);
    else valid.push({ path, revision: parsed });
  }
  if (valid.length === 0) return okWrite();
  const best = valid.reduce((a, b) => (b.revision > a.revision ? b : a));
  let moved: boolean;
  try {
    moved = await fs.moveIfAbsent(best.path, target);
  } catch {
    return ioFailure("move", target);
  }
  if (!moved) return okWrite();
  for (const other of valid) if (other !== best) await removeQuietly(deps, other.path);
  return okWrite();
}

function safeParse(
  text: string,
  expected: ExpectedDocument,
  deps: LocalStoreDependencies,
): number | null {
  try {
    const parsed = parseEnvelope(text, expected, deps.sha256Text);
    return parsed.ok ? parsed.envelope.revision : null;
  } catch {
    return null;
  }
}

function groupTemporaries(directory: string, names: readonly string[]): Map<string, string[]> {
  const groups = new Map<string, string[]>();
  for (const name of names) {
    const group = temporaryGroup(name);
    if (group === null) continue;
    groups.set(group, [...(groups.get(group) ?? []), joinPath(directory, name)]);
  }
  return groups;
}

/** Run at open: every temporary file in the store is restored or removed. */
export async function recoverTemporaryDocuments(
  deps: LocalStoreDependencies,
): Promise<WriteResult> {
  const fs = deps.fileSystem;
  let top: string[];
  let partitions: string[];
  try {
    top = await fs.list("");
    partitions = await fs.list(PARTITIONS_DIRECTORY);
  } catch {
    return ioFailure("list", PARTITIONS_DIRECTORY);
  }
  for (const [group, paths] of groupTemporaries("", top)) {
    if (group !== "local") {
      for (const path of paths) await removeQuietly(deps, path);
    }
  }
  const rootTemps = groupTemporaries("", top).get("local");
  if (rootTemps) {
    const done = await recoverInto(deps, ROOT_PATH, rootTemps, {
      document: ROOT_DOCUMENT,
      partitionId: null,
    });
    if (!done.ok) return done;
  }
  for (const entry of partitions) {
    if (temporaryGroup(entry) !== null) {
      await removeQuietly(deps, joinPath(PARTITIONS_DIRECTORY, entry));
      continue;
    }
    // A write of this partition may be between its temporary file and its move: recovering on
    // the partition's own chain waits for it instead of taking its temporary file away.
    const done = await serializePartitionTask(entry, () => recoverPartition(deps, entry));
    if (!done.ok) return done;
  }
  return okWrite();
}

async function recoverPartition(
  deps: LocalStoreDependencies,
  partitionId: string,
): Promise<WriteResult> {
  const directory = partitionDirectory(partitionId);
  let names: string[];
  try {
    names = await deps.fileSystem.list(directory);
  } catch {
    return okWrite();
  }
  for (const [document, paths] of groupTemporaries(directory, names)) {
    const done = await recoverInto(deps, documentPath(partitionId, document), paths, {
      document,
      partitionId,
    });
    if (!done.ok) return done;
  }
  return okWrite();
}

/** On reading an absent document: restore it from its temporary files if any are left. */
export async function recoverDocumentTemps(
  deps: LocalStoreDependencies,
  partitionId: string,
  document: string,
): Promise<WriteResult> {
  const fs = deps.fileSystem;
  const directory = partitionDirectory(partitionId);
  const target = documentPath(partitionId, document);
  let names: string[];
  try {
    names = await fs.list(directory);
  } catch {
    return ioFailure("list", directory);
  }
  const candidates = groupTemporaries(directory, names).get(document) ?? [];
  if (candidates.length === 0) return okWrite();
  const done = await recoverInto(deps, target, candidates, { document, partitionId });
  if (!done.ok) return done;
  try {
    if (await fs.exists(target)) return okWrite();
    for (const path of candidates) {
      if (await fs.exists(path)) return ioFailure("recover-temp", target);
    }
  } catch {
    return ioFailure("exists", target);
  }
  return okWrite();
}

export async function removeDocumentTemps(
  deps: LocalStoreDependencies,
  partitionId: string,
  document: string,
): Promise<WriteResult> {
  const directory = partitionDirectory(partitionId);
  try {
    const names = await deps.fileSystem.list(directory);
    for (const path of groupTemporaries(directory, names).get(document) ?? []) {
      await deps.fileSystem.remove(path);
    }
  } catch {
    return ioFailure("remove-temp", directory);
  }
  return okWrite();
}
