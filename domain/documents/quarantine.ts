// Moving a corrupt document aside under a name that never collides with a live document.
import type { LocalStoreDependencies } from "./dependencies";
import { invalidPayload, ioFailure, type Failed } from "./failures";
import {
  documentPath,
  hexOf,
  isDocumentName,
  partitionDirectory,
  ROOT_DOCUMENT,
  ROOT_PATH,
} from "./names";

export type QuarantineResult = { ok: true; quarantinedPath: string } | Failed;

export async function quarantineDocument(
  deps: LocalStoreDependencies,
  partitionId: string | null,
  document: string,
): Promise<QuarantineResult> {
  if (!isDocumentName(document)) return ioFailure("document-name", document);
  const isRoot = document === ROOT_DOCUMENT;
  if (!isRoot && partitionId === null) return invalidPayload(document);
  const source = isRoot ? ROOT_PATH : documentPath(partitionId!, document);
  let quarantinedPath: string;
  try {
    const tail = `.corrupt-${deps.clock.nowMs()}-${hexOf(deps.random.randomBytes(4))}.json`;
    quarantinedPath = isRoot
      ? `local${tail}`
      : `${partitionDirectory(partitionId!)}/${document}${tail}`;
  } catch {
    return ioFailure("move", source);
  }
  try {
    if (await deps.fileSystem.exists(quarantinedPath)) {
      return ioFailure("quarantine-exists", quarantinedPath);
    }
  } catch {
    return ioFailure("exists", quarantinedPath);
  }
  try {
    if (!(await deps.fileSystem.moveIfAbsent(source, quarantinedPath)))
      return ioFailure("move", source);
  } catch {
    return ioFailure("move", source);
  }
  return { ok: true, quarantinedPath };
}
