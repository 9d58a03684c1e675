// One hidden live region for announcements that belong to no visible text.
import { useSyncExternalStore } from "react";

let message = "";
const listeners = new Set<() => void>();

export function announce(text: string): void {
  // The same text twice must still be read out: clear first, then set.
  message = "";
  listeners.forEach((listener) => listener());
  queueMicrotask(() => {
    message = text;
    listeners.forEach((listener) => listener());
  });
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

export function Announcer() {
  const text = useSyncExternalStore(
    subscribe,
    () => message,
    () => message,
  );
  return (
    <div className="v-visually-hidden" aria-live="polite" role="status">
      {text}
    </div>
  );
}
