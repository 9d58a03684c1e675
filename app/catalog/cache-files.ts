// Where a rider's downloaded sessions live: one folder per partition and backend account, one file
// per version, each written to a ".part" companion first and then moved over the file, so a crash
// mid-write never leaves a half file under the real name.
import type { LocalFileSystem } from "../../domain/documents/local-file-system";
import { partitionDirectory } from "../../domain/documents/names";
import { SESSION_FILE_SUFFIX, type SessionCachePorts } from "./session-cache";

export const PARTIAL_FILE_SUFFIX = ".part";

export function sessionCacheFolder(partitionId: string, accountId: string): string {
  return `${partitionDirectory(partitionId)}/catalog/${accountId}`;
}

export function sessionCachePath(folder: string, versionId: string): string {
  return `${folder}/${versionId}${SESSION_FILE_SUFFIX}`;
}

export function sessionCacheFiles(
  fileSystem: LocalFileSystem,
  folder: string,
): Pick<SessionCachePorts, "listFiles" | "read" | "write"> {
  return {
    async listFiles() {
      return (await fileSystem.exists(folder)) ? fileSystem.list(folder) : [];
    },
    async read(versionId) {
      const path = sessionCachePath(folder, versionId);
      return (await fileSystem.exists(path)) ? fileSystem.readText(path) : null;
    },
    async write(versionId, text) {
      const path = sessionCachePath(folder, versionId);
      await fileSystem.ensureDirectory(folder);
      await fileSystem.writeText(path + PARTIAL_FILE_SUFFIX, text);
      await fileSystem.move(path + PARTIAL_FILE_SUFFIX, path);
    },
  };
}
