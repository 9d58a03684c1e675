// The account's start-up modules: the account store, built once and installed process-wide, and
// the catalog's session cache over the session that store binds.
import { boundAuthSession, initAuthStore } from "../../../app/account/auth-facade";
import { setCatalogCacheProvider } from "../../../app/catalog/catalog-loader";
import {
  currentSessionCache,
  setSessionCacheEnvironment,
  type BoundAccountSession,
} from "../../../app/catalog/current-session-cache";
import { getRuntimeConfig } from "../../../app/config/runtime-config";
import { getRiderStoreState } from "../../../app/stores/rider-store";
import { catalogRowsOf } from "./backend/catalog-rows";
import { createNativeAuthStore, type DesktopAuthClient } from "./backend/native-auth-store";
import { createLocalFileSystem } from "./host/local-file-system";
import { webViewBridge } from "./host/webview-bridge";

export function startAccountStore(window: Window): void {
  const store = initAuthStore(
    createNativeAuthStore({
      bridge: webViewBridge(window),
      window,
      environment: getRuntimeConfig().environment,
    }),
  );
  void store.start();
}

/** The bound session as the catalog reads it, with one row reader per bound session. */
export function catalogAccountSession(): () => BoundAccountSession | null {
  let last: { from: object; session: BoundAccountSession } | null = null;
  return () => {
    const bound = boundAuthSession();
    if (bound === null) return null;
    if (last?.from !== bound) {
      last = {
        from: bound,
        session: {
          accountId: bound.accountId,
          client: catalogRowsOf(bound.client as DesktopAuthClient),
          isCurrent: () => bound.isCurrent(),
        },
      };
    }
    return last.session;
  };
}

export function startCatalogSessionCache(window: Window): void {
  setSessionCacheEnvironment({
    riderStore: getRiderStoreState,
    accountSession: catalogAccountSession(),
    fileSystem: createLocalFileSystem(webViewBridge(window)),
  });
  setCatalogCacheProvider(currentSessionCache);
}
