// The built-in catalog, decoded once per runtime variant: base64, gunzip, UTF-8, JSON, then the
// source's own checks. Whatever the outcome it is remembered, an unavailable catalog included, so a
// bad index is decoded once and not on every screen.
import { gunzipSync } from "fflate";
import { base64ToBytes } from "../../apps/desktop/web/host/base64";
import { BUILT_IN_INDEX_BASE64 } from "./built-in-index";
import type { CatalogState, SessionCacheProvider } from "./catalog-types";
import { indexedSource } from "./indexed-source";

export function decodeCatalogIndex(encoded: string): unknown {
  const text = new TextDecoder("utf-8", { fatal: true }).decode(gunzipSync(base64ToBytes(encoded)));
  return JSON.parse(text) as unknown;
}

export const UNAVAILABLE_CATALOG: CatalogState = Object.freeze({
  kind: "unavailable",
  reason: "invalid-bundle",
});

export interface CatalogMemo {
  getCatalog(key: string): CatalogState;
  getMemoizedCatalog(key: string): CatalogState | undefined;
}

/** `cacheProvider` is asked at every use, so a provider installed later still serves. */
export function createCatalogMemo(
  encodedIndex: () => string,
  cacheProvider: SessionCacheProvider,
): CatalogMemo {
  const states = new Map<string, CatalogState>();
  return Object.freeze({
    getCatalog(key: string) {
      let state = states.get(key);
      if (state === undefined) {
        try {
          const source = indexedSource(decodeCatalogIndex(encodedIndex()), cacheProvider);
          state = Object.freeze({ kind: "ready", referenceOnly: false, source });
        } catch {
          state = UNAVAILABLE_CATALOG;
        }
        states.set(key, state);
      }
      return state;
    },
    getMemoizedCatalog: (key: string) => states.get(key),
  });
}

let installedCacheProvider: SessionCacheProvider = () => null;

export function setCatalogCacheProvider(provider: SessionCacheProvider): void {
  installedCacheProvider = provider;
}

const builtIn = createCatalogMemo(
  () => BUILT_IN_INDEX_BASE64,
  () => installedCacheProvider(),
);

export const getCatalog = (key: string): CatalogState => builtIn.getCatalog(key);
export const getMemoizedCatalog = (key: string): CatalogState | undefined =>
  builtIn.getMemoizedCatalog(key);
