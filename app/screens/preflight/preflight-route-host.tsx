// What the pre-ride route needs from the app around it: whether the rider store and the
// catalog still load, the rider store's phase, the current FTP, and the controller factory,
// whose code is loaded on first use.
import { createContext, useContext, type ReactNode } from "react";
import type { MountableController } from "../../ride/preflight-control/route-helpers";
import type { PreflightScreenController } from "./screen-controller";

export type RoutedPreflightController = PreflightScreenController & MountableController;

export type PreflightControllerFactory = (
  versionId: string,
  riderPhase: string,
) => RoutedPreflightController;

export interface PreflightRouteHost {
  subscribe(listener: () => void): () => void;
  loading(): boolean;
  riderPhase(): string;
  ftpWatts(): number | null;
  loadControllerFactory(): Promise<PreflightControllerFactory>;
}

const PreflightRouteHostContext = createContext<PreflightRouteHost | null>(null);

export function PreflightRouteHostProvider({
  host,
  children,
}: {
  readonly host: PreflightRouteHost;
  readonly children?: ReactNode;
}) {
  return (
    <PreflightRouteHostContext.Provider value={host}>{children}</PreflightRouteHostContext.Provider>
  );
}

export function usePreflightRouteHost(): PreflightRouteHost | null {
  return useContext(PreflightRouteHostContext);
}
