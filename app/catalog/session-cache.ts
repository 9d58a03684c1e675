// Downloaded catalog sessions of one rider and account: at most a dozen verified details in memory,
// the rest as cache files. A file or a download is trusted only once it verifies against its
// preview, and every step re-checks that the rider and account are still the ones the cache was made
// for, so one rider's session never reaches another's cache.
import { sha256Text } from "../../domain/hashing/sha256";
import {
  CATALOG_ERRORS,
  type CatalogPreview,
  type SessionCache,
  type WorkoutDetail,
} from "./catalog-types";
import { verifiedDetail } from "./verified-detail";

export const SESSIONS_IN_MEMORY = 12;
export const SESSION_FILE_SUFFIX = ".json";

export interface SessionCachePorts {
  /** False once the rider, partition or account the cache belongs to has changed. */
  isCurrent(): boolean;
  /** Names of the cache folder's files; empty when the folder does not exist. */
  listFiles(): Promise<readonly string[]>;
  /** The cache file's text, or null when there is none. */
  read(versionId: string): Promise<string | null>;
  write(versionId: string, text: string): Promise<void>;
  download(versionId: string): Promise<unknown>;
}

export function createSessionCache(
  ports: SessionCachePorts,
  sha256: (text: string) => string = sha256Text,
): SessionCache {
  const memory = new Map<string, WorkoutDetail>();
  const running = new Map<string, Promise<WorkoutDetail>>();

  const stillCurrent = () => {
    if (!ports.isCurrent()) throw new Error(CATALOG_ERRORS.riderChanged);
  };

  const fromFile = (preview: CatalogPreview, text: string): WorkoutDetail | null => {
    try {
      return verifiedDetail(preview, JSON.parse(text), sha256);
    } catch {
      return null;
    }
  };

  async function readLocal(preview: CatalogPreview): Promise<WorkoutDetail | null> {
    stillCurrent();
    const held = memory.get(preview.versionId);
    if (held !== undefined) return held;
    const text = await ports.read(preview.versionId);
    stillCurrent();
    return text === null ? null : fromFile(preview, text);
  }

  function keep(versionId: string, detail: WorkoutDetail): void {
    memory.delete(versionId);
    if (memory.size >= SESSIONS_IN_MEMORY) {
      const oldest = memory.keys().next().value;
      if (oldest !== undefined) memory.delete(oldest);
    }
    memory.set(versionId, detail);
  }

  async function loadOnce(preview: CatalogPreview): Promise<WorkoutDetail> {
    let detail = await readLocal(preview);
    if (detail === null) {
      const session = await ports.download(preview.versionId);
      stillCurrent();
      // Throws on a mismatch before anything is written.
      detail = verifiedDetail(preview, session, sha256);
      await ports.write(preview.versionId, JSON.stringify(session));
    }
    stillCurrent();
    keep(preview.versionId, detail);
    return detail;
  }

  return Object.freeze({
    async localIds() {
      stillCurrent();
      const files = await ports.listFiles();
      stillCurrent();
      const ids = new Set(memory.keys());
      for (const name of files) {
        if (name.endsWith(SESSION_FILE_SUFFIX)) ids.add(name.slice(0, -SESSION_FILE_SUFFIX.length));
      }
      return ids;
    },
    readLocal,
    get(versionId: string) {
      return ports.isCurrent() ? (memory.get(versionId) ?? null) : null;
    },
    load(preview: CatalogPreview) {
      try {
        stillCurrent();
      } catch (error) {
        return Promise.reject(error);
      }
      const held = memory.get(preview.versionId);
      if (held !== undefined) return Promise.resolve(held);
      const shared = running.get(preview.versionId);
      if (shared !== undefined) return shared;
      const attempt = loadOnce(preview).finally(() => running.delete(preview.versionId));
      running.set(preview.versionId, attempt);
      return attempt;
    },
  });
}
