// The bridge inside the host's web view: calls go out as script messages with a reply, and
// channel messages come back through `__velandroIpc.deliver`, which the host calls in order.
import { ChannelRegistry, settleEnvelope, type Channel, type HostBridge } from "./bridge";

interface ScriptMessageHandler {
  postMessage(body: string): Promise<unknown>;
}

interface HostWindow {
  webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
  __velandroIpc?: { deliver(id: number, seq: number, message: unknown): void };
}

const COMMAND_HANDLER = "velandro";
const FRAMEWORK_HANDLER = "velandroFramework";

function handler(win: HostWindow, name: string): ScriptMessageHandler {
  const found = win.webkit?.messageHandlers?.[name];
  if (!found) throw new Error("Not running inside the Velandro host");
  return found;
}

// One bridge per window: the delivery entry point can be defined only once.
const installed = new WeakMap<HostWindow, { bridge: HostBridge; registry: ChannelRegistry }>();

function install(win: HostWindow): { bridge: HostBridge; registry: ChannelRegistry } {
  const shared = installed.get(win);
  if (shared) return shared;
  const registry = new ChannelRegistry();
  Object.defineProperty(win, "__velandroIpc", {
    value: Object.freeze({
      deliver: (id: number, seq: number, message: unknown) => registry.deliver(id, seq, message),
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
  const bridge: HostBridge = {
    async invoke(command, args = {}) {
      const post = handler(win, COMMAND_HANDLER);
      const answer = await post.postMessage(JSON.stringify({ cmd: command, args }));
      return settleEnvelope(answer);
    },
    createChannel<T>(): Channel<T> {
      return registry.create<T>();
    },
  };
  const created = { bridge, registry };
  installed.set(win, created);
  return created;
}

/** The page's host bridge. Throws when the page does not run inside the host. */
export function webViewBridge(win: Window = window): HostBridge {
  return install(win as unknown as HostWindow).bridge;
}

async function frameworkCall(win: HostWindow, body: Record<string, unknown>): Promise<unknown> {
  const post = handler(win, FRAMEWORK_HANDLER);
  return settleEnvelope(await post.postMessage(JSON.stringify(body)));
}

/** The window `main` as the page may touch it: its close request and destroy. */
export interface AppWindow {
  onCloseRequested(listener: () => void): Promise<() => Promise<void>>;
  destroy(): Promise<void>;
}

export function currentWindow(win: Window = window): AppWindow {
  const hostWin = win as unknown as HostWindow;
  const { registry } = install(hostWin);
  return {
    async onCloseRequested(listener) {
      const channel = registry.create<{ kind: string }>();
      channel.onmessage = (message) => {
        if (message.kind === "close-requested") listener();
      };
      await frameworkCall(hostWin, {
        cmd: "listen",
        window: "main",
        event: "close-requested",
        handler: channel,
      });
      return async () => {
        channel.close();
        await frameworkCall(hostWin, {
          cmd: "unlisten",
          window: "main",
          event: "close-requested",
          handler: channel,
        });
      };
    },
    async destroy() {
      await frameworkCall(hostWin, { cmd: "destroy", window: "main" });
    },
  };
}
