// The page's Bluetooth transport: every operation is a `ble_operation` of this transport's owner,
// and the host's channel messages are routed to the callbacks of the current scan and links.
// Tokens make late messages of a replaced scan or connection harmless.
import type {
  BleCallback,
  BleDevice,
  BleTransport,
  Unsubscribe,
} from "../../../../ftms/ble-transport";
import type { HostBridge } from "../host/bridge";
import { uuidFromBytes } from "../ensure-random-uuid";

/** Owner, scan and link tokens: random version 4 UUID texts. */
function randomUuidV4(): string {
  return uuidFromBytes(crypto.getRandomValues(new Uint8Array(16)));
}

/** One request of `ble_operation`, keyed by `op`. */
export type BleRequest = { op: string } & Record<string, unknown>;

export type BleCall = (request: BleRequest) => Promise<unknown>;
export type BleListen = (onMessage: (message: unknown) => void) => void;

interface Link {
  readonly token: string;
  readonly monitors: Map<string, Set<BleCallback<Uint8Array>>>;
  readonly disconnects: Set<() => void>;
}

const NO_LINK = "No active link";
const CONNECTION_UNAVAILABLE = "Connection unavailable";
const SCAN_REFUSED = "Expected a live adapter and one service";
const MISSING_SUBSCRIPTION = "Missing GATT subscription";

/** Opens the host bridge for a new owner and answers the transport over it. */
export async function createTransport(bridge: HostBridge): Promise<BleTransport> {
  const owner = randomUuidV4();
  const events = bridge.createChannel<unknown>();
  const built = transport(
    (request) => bridge.invoke("ble_operation", { owner, request }),
    (onMessage) => (events.onmessage = onMessage),
    () => events.close(),
  );
  try {
    await bridge.invoke("ble_open", { owner, events });
  } catch (error) {
    events.close();
    throw error;
  }
  return built;
}

/** `release` runs once, on `destroy`: it frees what delivered the messages. */
export function transport(
  call: BleCall,
  listen: BleListen,
  release: () => void = () => {},
): BleTransport {
  const links = new Map<string, Link>();
  const stateListeners = new Set<(word: string) => void>();
  let scan: { id: string; cb: BleCallback<BleDevice> } | null = null;
  let destroyed = false;
  let stateMessages = 0;

  function linkOf(id: string): Link {
    const link = destroyed ? undefined : links.get(id);
    if (!link) throw new Error(NO_LINK);
    return link;
  }

  /** After an answer: the same link must still be the registered one. */
  function requireSame(id: string, link: Link): void {
    if (destroyed || links.get(id) !== link) throw new Error(NO_LINK);
  }

  listen((message) => {
    if (destroyed || typeof message !== "object" || message === null) return;
    const m = message as Record<string, unknown>;
    switch (m.kind) {
      case "state":
        if (typeof m.state !== "string") return;
        stateMessages += 1;
        for (const listener of [...stateListeners]) listener(m.state);
        return;
      case "candidate": {
        const device = m.device as BleDevice | undefined;
        if (scan && m.scan === scan.id && device && typeof device.id === "string") {
          scan.cb(null, device);
        }
        return;
      }
      case "disconnected": {
        const link = typeof m.id === "string" ? links.get(m.id) : undefined;
        if (!link || link.token !== m.link) return;
        links.delete(m.id as string);
        for (const cb of [...link.disconnects]) cb();
        return;
      }
      case "value": {
        const link = typeof m.id === "string" ? links.get(m.id) : undefined;
        if (!link || link.token !== m.link || typeof m.characteristic !== "string") return;
        const callbacks = link.monitors.get(m.characteristic.toLowerCase());
        if (!callbacks || !Array.isArray(m.bytes)) return;
        const bytes = Uint8Array.from(m.bytes as number[]);
        for (const cb of [...callbacks]) cb(null, bytes);
        return;
      }
    }
  });

  const self: BleTransport = {
    async state() {
      return (await call({ op: "state" })) as string;
    },

    onStateChange(listener) {
      stateListeners.add(listener);
      const seen = stateMessages;
      const deliver = (word: string) => {
        if (stateMessages === seen && stateListeners.has(listener)) listener(word);
      };
      self.state().then(deliver, () => deliver("unsupported"));
      return () => void stateListeners.delete(listener);
    },

    async startScan(services, callback) {
      if (destroyed || services.length !== 1) throw new Error(SCAN_REFUSED);
      const current = { id: randomUuidV4(), cb: callback };
      scan = current;
      try {
        await call({ op: "scan", service: services[0], scan: current.id });
      } catch (error) {
        if (scan === current) scan = null;
        throw error;
      }
    },

    async stopScan() {
      const current = scan;
      scan = null;
      if (current) await call({ op: "stopScan", scan: current.id });
    },

    async connect(id) {
      if (destroyed || links.has(id)) throw new Error(CONNECTION_UNAVAILABLE);
      const link: Link = { token: randomUuidV4(), monitors: new Map(), disconnects: new Set() };
      links.set(id, link);
      try {
        await call({ op: "connect", id, link: link.token });
        requireSame(id, link);
      } catch (error) {
        if (links.get(id) === link) links.delete(id);
        throw error;
      }
    },

    async discoverAll(id) {
      const link = linkOf(id);
      const answer = await call({ op: "discover", id, link: link.token });
      requireSame(id, link);
      for (const uuid of Array.isArray(answer) ? answer : []) {
        if (typeof uuid !== "string") continue;
        const key = uuid.toLowerCase();
        if (!link.monitors.has(key)) link.monitors.set(key, new Set());
      }
    },

    async cancelConnection(id) {
      const link = links.get(id);
      if (!link) return;
      links.delete(id);
      await call({ op: "disconnect", id, link: link.token });
    },

    onDeviceDisconnected(id, callback): Unsubscribe {
      const link = linkOf(id);
      link.disconnects.add(callback);
      return () => void link.disconnects.delete(callback);
    },

    monitor(id, _service, characteristic, callback): Unsubscribe {
      const callbacks = linkOf(id).monitors.get(characteristic.toLowerCase());
      if (!callbacks) throw new Error(MISSING_SUBSCRIPTION);
      callbacks.add(callback);
      return () => void callbacks.delete(callback);
    },

    async read(id, service, characteristic) {
      const link = linkOf(id);
      const answer = await call({ op: "read", id, link: link.token, service, characteristic });
      requireSame(id, link);
      return Uint8Array.from(Array.isArray(answer) ? (answer as number[]) : []);
    },

    async write(id, service, characteristic, bytes) {
      const link = linkOf(id);
      await call({
        op: "write",
        id,
        link: link.token,
        service,
        characteristic,
        bytes: Array.from(bytes),
      });
      requireSame(id, link);
    },

    onRestoredPeripherals(): Unsubscribe {
      // The desktop host never restores peripherals.
      return () => {};
    },

    async destroy() {
      if (destroyed) return;
      destroyed = true;
      scan = null;
      links.clear();
      stateListeners.clear();
      release();
      try {
        await call({ op: "close" });
      } catch {
        // The owner session is gone either way.
      }
    },
  };
  return self;
}
