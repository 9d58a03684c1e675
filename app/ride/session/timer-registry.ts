// Timers handed to the BLE session and the ride controller: fresh opaque handles, foreign
// handles ignored, a fired timer forgotten. `pending` lets a teardown be checked for leftovers.
import type { Timers } from "../../../ftms";

export interface TimerRegistry extends Timers {
  pending(): number;
}

export function createTimerRegistry(
  host: {
    setTimeout(fn: () => void, ms: number): unknown;
    clearTimeout(id: unknown): void;
  } = {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
  },
): TimerRegistry {
  const live = new Map<object, unknown>();
  return {
    setTimeout(fn, ms) {
      const handle = Object.freeze({});
      live.set(
        handle,
        host.setTimeout(() => {
          if (!live.delete(handle)) return;
          fn();
        }, ms),
      );
      return handle;
    },
    clearTimeout(handle) {
      if (typeof handle !== "object" || handle === null) return;
      const id = live.get(handle);
      if (!live.delete(handle)) return;
      host.clearTimeout(id);
    },
    pending: () => live.size,
  };
}
