// The route's pieces around the controller: one controller per activation, activations in
// order, the navigation targets and the version id from the route.
import { workoutVersionIdParser } from "../../../domain/validation/identifiers";

export type PreflightTarget =
  | { readonly kind: "settings"; readonly section?: string }
  | { readonly kind: "library" }
  | { readonly kind: "results"; readonly rideId: string; readonly from: string }
  | { readonly kind: "ride"; readonly versionId: string };

export interface PreflightRouter {
  push(href: { pathname: string; params?: Record<string, string> }): void;
  replace(href: { pathname: string; params?: Record<string, string> }): void;
}

export function createPreflightNavigation(
  router: PreflightRouter,
): (target: PreflightTarget) => void {
  return (target) => {
    switch (target.kind) {
      case "settings":
        router.push({
          pathname: "/settings",
          ...(target.section !== undefined && { params: { section: target.section } }),
        });
        return;
      case "library":
        router.replace({ pathname: "/library" });
        return;
      case "results":
        router.push({
          pathname: "/results/[rideId]",
          params: { rideId: target.rideId, from: target.from },
        });
        return;
      case "ride":
        router.replace({ pathname: "/ride", params: { versionId: target.versionId } });
    }
  };
}

export function parsePreflightVersionId(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const parsed = workoutVersionIdParser(value, "$");
  return parsed.ok ? parsed.value : null;
}

export interface MountableController {
  mount(): Promise<void> | void;
  detach(): Promise<void> | void;
}

export function createPreflightRouteLifecycle() {
  let chain: Promise<unknown> = Promise.resolve();
  return {
    activate<C extends MountableController>(
      create: () => C,
      set: (controller: C | null) => void,
    ): () => void {
      let wanted = true;
      let created: C | null = null;
      chain = chain.then(async () => {
        if (!wanted) return;
        try {
          created = create();
          if (!wanted) return;
          set(created);
          await created.mount();
        } catch {
          set(null);
        }
      });
      let deactivated = false;
      return () => {
        if (deactivated) return;
        deactivated = true;
        wanted = false;
        chain = chain.then(async () => {
          try {
            await created?.detach();
          } catch {
            // A failing detach must not hold up the next activation.
          }
        });
      };
    },
  };
}
