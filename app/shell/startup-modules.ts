// The modules the root layout starts once, at load; each begins its own work when started.
import type { LocalStoreDependencies } from "../../domain/documents/dependencies";
import { initRiderStore } from "../stores/rider-store";

export interface StartupModule {
  readonly name: string;
  start(): void;
}

export interface StartupPorts {
  readonly riderStore: () => LocalStoreDependencies;
  /** Starts the account store; the account's start-up plugs in here once it exists. */
  readonly accountStore: () => void;
  /** Hands the catalog its session cache; the catalog's start-up plugs in here once it
   * exists. */
  readonly catalogSessionCache: () => void;
}

export const ACCOUNT_STORE_NOT_BUILT = () => {};
export const CATALOG_SESSION_CACHE_NOT_BUILT = () => {};

export function startupModules(ports: StartupPorts): readonly StartupModule[] {
  return [
    { name: "rider store", start: () => void initRiderStore(ports.riderStore()) },
    { name: "account store", start: ports.accountStore },
    { name: "catalog session cache", start: ports.catalogSessionCache },
  ];
}
