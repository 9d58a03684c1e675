// The pre-ride route's host in the app: loading while the rider store or the catalog loads,
// the rider store's phase, the current FTP, and the desktop controller, whose code is fetched
// the first time the route needs it.
import { useLayoutEffect, useState, type ReactNode } from "react";
import { useCatalog } from "../../catalog/current-catalog";
import { useCurrentFtp } from "../../current-ftp/use-current-ftp";
import { useNavigator } from "../../navigation/navigator-context";
import type { NavigatorStore } from "../../navigation/navigator-store";
import { createPreflightNavigation } from "../../ride/preflight-control/route-helpers";
import { useRiderStore } from "../../stores/use-rider-store";
import { hrefOf } from "./route-href";
import {
  PreflightRouteHostProvider,
  type PreflightControllerFactory,
  type PreflightRouteHost,
} from "./preflight-route-host";

interface HostInputs {
  readonly loading: boolean;
  readonly riderPhase: string;
  readonly ftpWatts: number | null;
}

function createAppRouteHost(navigator: NavigatorStore) {
  let inputs: HostInputs = { loading: true, riderPhase: "loading", ftpWatts: null };
  const listeners = new Set<() => void>();
  let factory: Promise<PreflightControllerFactory> | null = null;
  const host: PreflightRouteHost & { set(next: HostInputs): void } = {
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    loading: () => inputs.loading,
    riderPhase: () => inputs.riderPhase,
    ftpWatts: () => inputs.ftpWatts,
    loadControllerFactory() {
      factory ??= import("../../ride/preflight-control/native-preflight-controller").then(
        (native) => {
          const navigate = createPreflightNavigation({
            push: (href) => navigator.push(hrefOf(href)),
            replace: (href) => navigator.replace(hrefOf(href)),
          });
          return (versionId: string) => native.createNativePreflightController(versionId, navigate);
        },
        (error: unknown) => {
          // A failed fetch of the code is tried again by the next activation.
          factory = null;
          throw error;
        },
      );
      return factory;
    },
    set(next) {
      if (
        next.loading === inputs.loading &&
        next.riderPhase === inputs.riderPhase &&
        next.ftpWatts === inputs.ftpWatts
      )
        return;
      inputs = next;
      for (const listener of [...listeners]) listener();
    },
  };
  return host;
}

export function AppPreflightRouteHost({ children }: { readonly children?: ReactNode }) {
  const rider = useRiderStore();
  const catalog = useCatalog();
  const ftp = useCurrentFtp();
  const navigator = useNavigator();
  const [host] = useState(() => createAppRouteHost(navigator));
  useLayoutEffect(() => {
    host.set({
      loading: rider.kind === "loading" || catalog.kind === "loading",
      riderPhase: rider.kind,
      ftpWatts: ftp?.ftpWatts ?? null,
    });
  });
  return <PreflightRouteHostProvider host={host}>{children}</PreflightRouteHostProvider>;
}
