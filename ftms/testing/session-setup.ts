// Session tests run under fake timers with the injected clock and timers bound to them.
import { vi } from "vitest";
import { createBleSession } from "../ble-session";
import type { BleLogEntry } from "../ble-log";
import type { BleCandidate, BleSessionEvent, BleSessionOptions } from "../ble-session-types";
import type { RememberedDevicePort } from "../ble-transport";
import { FakeTransport } from "./fake-transport";

export const TRAINER: BleCandidate = {
  id: "1".repeat(64),
  label: "Bike",
  role: "trainer",
  serviceUuids: ["00001826-0000-1000-8000-00805f9b34fb"],
};
export const OTHER_TRAINER: BleCandidate = { ...TRAINER, id: "2".repeat(64), label: "Other" };
export const STRAP: BleCandidate = {
  id: "3".repeat(64),
  label: "Strap",
  role: "heart-rate",
  serviceUuids: ["0000180d-0000-1000-8000-00805f9b34fb"],
};

export function setup(
  extra: {
    options?: BleSessionOptions;
    storage?: RememberedDevicePort;
    transport?: FakeTransport;
  } = {},
) {
  const t = extra.transport ?? new FakeTransport();
  const events: BleSessionEvent[] = [];
  const logs: BleLogEntry[] = [];
  const session = createBleSession({
    transport: t,
    now: () => Date.now(),
    timers: {
      setTimeout: (cb, ms) => setTimeout(cb, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    },
    logger: (entry) => logs.push(entry),
    ...(extra.storage ? { storage: extra.storage } : {}),
    ...(extra.options ? { options: extra.options } : {}),
  });
  session.subscribe((e) => events.push(e));
  const ofType = <K extends BleSessionEvent["type"]>(type: K) =>
    events.filter((e): e is Extract<BleSessionEvent, { type: K }> => e.type === type);
  /** A compact trail: trainer state words and connection statuses. */
  const trail = () =>
    events.map((e) =>
      e.type === "state"
        ? `state:${e.state.trainer}/${e.state.heartRate}`
        : e.type === "connection"
          ? `${e.role}:${e.status}${e.attempt ? `#${e.attempt}` : ""}`
          : e.type,
    );
  return { session, t, events, logs, ofType, trail };
}

/** Lets pending promise chains run without moving the clock. */
export async function flush(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
}

export async function readyTrainer(extra: Parameters<typeof setup>[0] = {}) {
  const s = setup(extra);
  await s.session.connectTrainer(TRAINER, "local");
  s.events.length = 0;
  s.logs.length = 0;
  return s;
}
