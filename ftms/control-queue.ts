// The control point queue: one request in flight, each answered by its indication or by a
// time-out. A refusal for lack of control puts an automatic request for control at the front,
// spaced so a trainer that keeps refusing is not flooded.
import { encodeRequestControl, REQUEST_CONTROL_OPCODE, type ControlOutcome } from "./control-point";
import type { ControlPointIndication } from "./control-point";
import {
  createControlPointTransactionMachine,
  type Completion,
  type ControlPointTransactionMachine,
} from "./control-transaction";
import type { ControlCommand, Timers } from "./ble-session-types";

export const REACQUIRE_SPACING_MS = 5000;

interface QueueEntry {
  readonly command: ControlCommand;
  readonly internalReacquire: boolean;
  readonly resolve: (outcome: ControlOutcome) => void;
  readonly reject: (error: unknown) => void;
  timeoutHandle: unknown;
}

export interface ControlQueueDeps {
  readonly now: () => number;
  readonly timers: Timers;
  readonly timeoutMs: number;
  /** The device to write to, or null when there is none. */
  readonly targetId: () => string | null;
  readonly write: (id: string, bytes: Uint8Array) => Promise<void>;
  readonly halted: () => boolean;
  readonly onOutcome: (outcome: ControlOutcome) => void;
  readonly onWriteError: (error: unknown, opcode: number) => void;
}

export interface ControlQueue {
  submit(command: ControlCommand): Promise<ControlOutcome>;
  indication(indication: ControlPointIndication): void;
  failAll(message: string): void;
}

export function createControlQueue(deps: ControlQueueDeps): ControlQueue {
  let machine: ControlPointTransactionMachine = createControlPointTransactionMachine();
  let queue: QueueEntry[] = [];
  let inFlight: QueueEntry | null = null;
  let lastReacquireAt = Number.NEGATIVE_INFINITY;

  function pump(): void {
    while (!inFlight && !deps.halted() && queue.length > 0) {
      const entry = queue.shift()!;
      const id = deps.targetId();
      if (id === null) {
        entry.reject(new Error("Trainer identity is unavailable."));
        continue;
      }
      const begun = machine.begin(entry.command.opcode);
      if (!begun.ok) {
        entry.reject(new Error(begun.issues[0]?.message ?? "Invalid control command."));
        continue;
      }
      machine = begun.value;
      inFlight = entry;
      entry.timeoutHandle = deps.timers.setTimeout(() => {
        if (inFlight !== entry) return;
        const timedOut = machine.timeout();
        if (timedOut.ok) complete(entry, timedOut.value);
      }, deps.timeoutMs);
      deps.write(id, entry.command.bytes).catch((error: unknown) => {
        if (inFlight !== entry) return;
        deps.timers.clearTimeout(entry.timeoutHandle);
        machine = machine.reset();
        inFlight = null;
        deps.onWriteError(error, entry.command.opcode);
        entry.reject(error);
        pump();
      });
    }
  }

  function complete(entry: QueueEntry, done: Completion): void {
    deps.timers.clearTimeout(entry.timeoutHandle);
    machine = done.machine;
    inFlight = null;
    const { outcome } = done;
    deps.onOutcome(outcome);
    entry.resolve(outcome);
    if (
      outcome.kind === "indication" &&
      outcome.result === "control-not-permitted" &&
      !entry.internalReacquire &&
      deps.now() - lastReacquireAt >= REACQUIRE_SPACING_MS
    ) {
      lastReacquireAt = deps.now();
      queue.unshift({
        command: { bytes: encodeRequestControl(), opcode: REQUEST_CONTROL_OPCODE },
        internalReacquire: true,
        resolve: () => {},
        reject: () => {},
        timeoutHandle: undefined,
      });
    }
    pump();
  }

  return {
    submit(command) {
      return new Promise<ControlOutcome>((resolve, reject) => {
        queue.push({
          command,
          internalReacquire: false,
          resolve,
          reject,
          timeoutHandle: undefined,
        });
        pump();
      });
    },
    indication(indication) {
      if (!inFlight) return;
      const accepted = machine.indication(indication);
      if (accepted.ok) complete(inFlight, accepted.value);
    },
    failAll(message) {
      const failed = inFlight ? [inFlight, ...queue] : queue;
      if (inFlight) deps.timers.clearTimeout(inFlight.timeoutHandle);
      inFlight = null;
      queue = [];
      machine = machine.reset();
      for (const entry of failed) entry.reject(new Error(message));
    },
  };
}
