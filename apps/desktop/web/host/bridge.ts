// The page side of the host IPC. Every adapter reaches the host through a `HostBridge`, so the
// same adapters run in the web view and, in cross-tier tests, over the headless harness.
import { createDevLogger, type DevLog } from "../../../../app/config/dev-logger";

/** The seven failure kinds a host command body rejects with. */
export const HOST_ERROR_KINDS = [
  "invalid",
  "storage",
  "credential",
  "network",
  "ble",
  "cancelled",
  "busy",
] as const;
export type HostErrorKind = (typeof HOST_ERROR_KINDS)[number];

export function isHostErrorKind(value: unknown): value is HostErrorKind {
  return typeof value === "string" && (HOST_ERROR_KINDS as readonly string[]).includes(value);
}

export type CommandArgs = Record<string, unknown>;

/** A stream from the host to the page. Passed as a command argument; serialises as its marker. */
export interface Channel<T> {
  readonly id: number;
  onmessage: ((message: T) => void) | null;
  toJSON(): { __channel: number };
  /** Ends delivery: later host messages for this channel are dropped. */
  close(): void;
}

export interface HostBridge {
  /** Resolves with the command's JSON value; rejects with the bare kind string of a
   * `HostError`, or with an Error carrying the framework's plain-text message. */
  invoke(command: string, args?: CommandArgs): Promise<unknown>;
  createChannel<T>(): Channel<T>;
}

/** What the host answers for one call, before the bridge turns it into a promise outcome. */
export type CallEnvelope =
  | { ok: true; value: unknown }
  | { ok: false; error: HostErrorKind }
  | { ok: false; message: string };

export function settleEnvelope(envelope: unknown): unknown {
  const e = (typeof envelope === "string" ? safeParse(envelope) : envelope) as CallEnvelope | null;
  if (e && typeof e === "object" && "ok" in e) {
    if (e.ok === true) return e.value ?? null;
    if ("error" in e && isHostErrorKind(e.error)) throw e.error;
    if ("message" in e && typeof e.message === "string") throw new Error(e.message);
  }
  throw new Error("Malformed host answer");
}

function safeParse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Channel bookkeeping shared by every transport: ids, ordered delivery, stale drops. */
export class ChannelRegistry {
  private nextId = 1;
  private readonly channels = new Map<number, { channel: Channel<unknown>; nextSeq: number }>();

  constructor(private readonly log: DevLog = createDevLogger("ipc")) {}

  create<T>(): Channel<T> {
    const id = this.nextId++;
    const channel: Channel<T> = {
      id,
      onmessage: null,
      toJSON: () => ({ __channel: id }),
      close: () => this.forget(id),
    };
    this.channels.set(id, { channel: channel as Channel<unknown>, nextSeq: 0 });
    return channel;
  }

  /** Delivers one host message; messages arrive with consecutive sequence numbers. */
  deliver(id: number, seq: number, message: unknown): void {
    const entry = this.channels.get(id);
    if (!entry) return;
    if (seq !== entry.nextSeq) {
      // The host delivers in order; a gap would mean lost messages, which must not pass silently.
      this.log(`channel ${id}: message ${seq} arrived, ${entry.nextSeq} expected`);
    }
    entry.nextSeq = seq + 1;
    entry.channel.onmessage?.(message);
  }

  forget(id: number): void {
    this.channels.delete(id);
  }
}
