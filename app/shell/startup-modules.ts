// The modules the root layout starts once, at load; each begins its own work when started.
import type { LocalStoreDependencies } from "../../domain/documents/dependencies";
import { initRiderStore } from "../stores/rider-store";

export interface StartupModule {
  readonly name: string;
  start(): void;
}

export interface StartupPorts {
  readonly riderStore: () => LocalStoreDependencies;
  /** Builds, installs and starts the account store. */
  readonly accountStore: () => void;
  /** Hands the catalog its session cache over the account store's bound session. */
  readonly catalogSessionCache: () => void;
}

export function startupModules(ports: StartupPorts): readonly StartupModule[] {
  return [
    { name: "rider store", start: () => void initRiderStore(ports.riderStore()) },
    { name: "account store", start: ports.accountStore },
    { name: "catalog session cache", start: ports.catalogSessionCache },
  ];
}
