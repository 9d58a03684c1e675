// The observable store of the pre-ride snapshot. Listeners run synchronously, in subscription
// order, after every change.
import type { CheckId, CheckStatus, PreflightCheck } from "./checks";
import { initialPreflightSnapshot, type PreflightSnapshot } from "./preflight-snapshot";

export type PreflightPatch = Partial<Omit<PreflightSnapshot, "checks">>;

export interface PreflightStore {
  getSnapshot(): PreflightSnapshot;
  getCheck(id: CheckId): PreflightCheck;
  checkStatus(id: CheckId): CheckStatus;
  subscribe(listener: () => void): () => void;
  update(patch: PreflightPatch): void;
  /** Replaces the check of the same id. */
  check(check: PreflightCheck): void;
}

export function createPreflightStore(log?: (line: string) => void): PreflightStore {
  let snapshot = initialPreflightSnapshot();
  const listeners = new Set<() => void>();

  function replace(next: PreflightSnapshot): void {
    snapshot = Object.freeze(next);
    for (const listener of [...listeners]) listener();
  }

  return {
    getSnapshot: () => snapshot,
    getCheck: (id) => snapshot.checks[id],
    checkStatus: (id) => snapshot.checks[id].status,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(patch) {
      const previous = snapshot;
      const { checks: _ignored, ...fields } = patch as PreflightPatch & { checks?: unknown };
      const next = { ...previous, ...fields };
      if (next.connectionGeneration !== previous.connectionGeneration) {
        log?.(
          "connectionGeneration " +
            String(previous.connectionGeneration) +
            " -> " +
            String(next.connectionGeneration),
        );
      }
      if (next.handedOver && !previous.handedOver) log?.("handedOver");
      replace(next);
    },
    check(check) {
      replace({ ...snapshot, checks: Object.freeze({ ...snapshot.checks, [check.id]: check }) });
    },
  };
}
