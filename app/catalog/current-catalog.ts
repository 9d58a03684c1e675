// The composed catalog for screens. `useCatalog` first answers what is remembered (or "loading")
// and asks for the catalog on the tick after the screen first shows, so the large decode never
// delays the first paint.
import { useEffect, useState, useSyncExternalStore } from "react";
import { getRuntimeConfig } from "../config/runtime-config";
import { getCatalog, getMemoizedCatalog } from "./catalog-loader";
import type { CatalogState } from "./catalog-types";
import { composeCatalogState } from "./compose";
import { currentGeneratedWorkouts, subscribeGeneratedWorkouts } from "./generated-workouts";

const LOADING: CatalogState = Object.freeze({ kind: "loading" });

export function currentCatalog(key: string): CatalogState {
  return composeCatalogState(getCatalog(key), currentGeneratedWorkouts());
}

export function initialCatalogState(key: string): CatalogState {
  const remembered = getMemoizedCatalog(key);
  return remembered === undefined
    ? LOADING
    : composeCatalogState(remembered, currentGeneratedWorkouts());
}

function currentVariant(): string {
  return getRuntimeConfig().variant;
}

export function useCatalog(key: string = currentVariant()): CatalogState {
  const [base, setBase] = useState<CatalogState>(() => getMemoizedCatalog(key) ?? LOADING);
  useEffect(() => {
    const remembered = getMemoizedCatalog(key);
    if (remembered !== undefined) {
      setBase(remembered);
      return;
    }
    const timer = setTimeout(() => setBase(getCatalog(key)), 0);
    return () => clearTimeout(timer);
  }, [key]);
  const generated = useSyncExternalStore(
    subscribeGeneratedWorkouts,
    currentGeneratedWorkouts,
    currentGeneratedWorkouts,
  );
  return composeCatalogState(base, generated);
}
