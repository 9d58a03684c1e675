// A WebSocket-shaped socket for the realtime library over the host's lobby commands. The host
// builds its own socket address; every host call of one socket runs after the one before it.
import type { Channel, HostBridge } from "../host/bridge";

type LobbyEvent =
  | { readonly kind: "open" }
  | { readonly kind: "message"; readonly data: string }
  | { readonly kind: "closed" };

type Handler = ((event: Event) => void) | null;

export class PresenceSocket extends EventTarget {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  readonly CONNECTING = 0;
  readonly OPEN = 1;
  readonly CLOSING = 2;
  readonly CLOSED = 3;

  readonly url: string;
  readonly protocol = "";
  readonly id: string;
  readyState = 0;
  onopen: Handler = null;
  onclose: Handler = null;
  onerror: Handler = null;
  onmessage: ((event: MessageEvent) => void) | null = null;

  private queue: Promise<unknown>;
  private readonly channel: Channel<LobbyEvent>;

  constructor(
    url: string | URL,
    private readonly bridge: HostBridge,
    randomUUID: () => string = () => crypto.randomUUID(),
  ) {
    super();
    this.url = String(url);
    this.id = randomUUID();
    this.channel = bridge.createChannel<LobbyEvent>();
    this.channel.onmessage = (message) => this.onLobbyEvent(message);
    this.queue = bridge
      .invoke("lobby_open", { id: this.id, events: this.channel })
      .catch(() => this.fail());
  }

  send(data: unknown): void {
    if (this.readyState !== 1 || typeof data !== "string") {
      throw new Error("Invalid presence frame");
    }
    this.enqueue(() =>
      this.bridge.invoke("lobby_send", { id: this.id, data }).catch(() => this.fail()),
    );
  }

  close(): void {
    if (this.readyState >= 2) return;
    this.readyState = 2;
    this.enqueue(() =>
      this.bridge
        .invoke("lobby_close", { id: this.id })
        .catch(() => undefined)
        .then(() => this.finish()),
    );
  }

  private enqueue(call: () => Promise<unknown>): void {
    this.queue = this.queue.then(call, call);
  }

  private onLobbyEvent(message: LobbyEvent): void {
    if (typeof message !== "object" || message === null) return;
    if (message.kind === "closed") {
      this.finish();
      return;
    }
    if (this.readyState >= 2) return;
    if (message.kind === "open") {
      this.readyState = 1;
      this.fire(new Event("open"), this.onopen);
    } else if (message.kind === "message" && typeof message.data === "string") {
      const event = new MessageEvent("message", { data: message.data });
      this.fire(event, this.onmessage as Handler);
    }
  }

  private fail(): void {
    if (this.readyState < 2) this.fire(new Event("error"), this.onerror);
    this.finish();
  }

  private finish(): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.channel.close();
    this.fire(new Event("close"), this.onclose);
  }

  /** The handler slot first, then the listeners. */
  private fire(event: Event, slot: Handler): void {
    slot?.call(this, event);
    this.dispatchEvent(event);
  }
}

/** The socket class the realtime library constructs, bound to one bridge. */
export function presenceSocketOver(bridge: HostBridge) {
  return class BoundPresenceSocket extends PresenceSocket {
    constructor(url: string | URL) {
      super(url, bridge);
    }
  };
}
