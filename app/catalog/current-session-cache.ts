// The session cache of the current rider and account. It is reused while the account session is
// still current and the rider store still holds the same partition object; after any change a new
// cache is made, and the old one refuses every further step.
import type { LocalFileSystem } from "../../domain/documents/local-file-system";
import { isRiderAccountId } from "../../domain/documents/names";
import type { RiderStoreState } from "../stores/rider-store";
import { sessionCacheFiles, sessionCacheFolder } from "./cache-files";
import type { SessionCache } from "./catalog-types";
import { downloadCatalogSession, type CatalogBackendClient } from "./download-session";
import { createSessionCache } from "./session-cache";

/** The signed-in account as the account store binds it. */
export interface BoundAccountSession {
  readonly accountId: string;
  readonly client: CatalogBackendClient;
  isCurrent(): boolean;
}

export interface SessionCacheEnvironment {
  riderStore(): RiderStoreState;
  accountSession(): BoundAccountSession | null;
  readonly fileSystem: LocalFileSystem;
}

let environment: SessionCacheEnvironment | null = null;
let last: { cache: SessionCache; isCurrent: () => boolean } | null = null;

/** Installed by the start-up wiring; null leaves the catalog without a session cache. */
export function setSessionCacheEnvironment(next: SessionCacheEnvironment | null): void {
  environment = next;
  last = null;
}

export function currentSessionCache(): SessionCache | null {
  if (last !== null && last.isCurrent()) return last.cache;
  last = null;
  const env = environment;
  if (env === null) return null;
  const store = env.riderStore();
  const session = env.accountSession();
  if (store.kind !== "ready" || session === null || !session.isCurrent()) return null;
  if (!isRiderAccountId(session.accountId)) return null;
  const partition = store.partition;
  const isCurrent = () => {
    const now = env.riderStore();
    return session.isCurrent() && now.kind === "ready" && now.partition === partition;
  };
  const cache = createSessionCache({
    isCurrent,
    ...sessionCacheFiles(
      env.fileSystem,
      sessionCacheFolder(partition.partitionId, session.accountId),
    ),
    download: (versionId) => downloadCatalogSession(session.client, versionId),
  });
  last = { cache, isCurrent };
  return cache;
}
