// Cross-tier tests: a HostBridge over the headless host harness (real dispatcher and bodies).
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import {
  ChannelRegistry,
  settleEnvelope,
  type Channel,
  type HostBridge,
} from "../../apps/desktop/web/host/bridge";

export const HARNESS_PATH = resolve(
  process.env.VELANDRO_HARNESS ?? "build/dev/apps/desktop/host/velandro-harness",
);

export function harnessAvailable(): boolean {
  return existsSync(HARNESS_PATH);
}

export interface HarnessOptions {
  args?: string[];
  env?: Record<string, string>;
}

export interface HarnessHost extends HostBridge {
  /** Ends the current page generation: later channel sends fail on the host. */
  reload(): void;
  /** Sends a raw line, as a page with a broken bridge would. */
  sendRaw(line: string): void;
  close(): Promise<number | null>;
  /** Ends the process at once (SIGKILL), as a crash or a killed app would. */
  kill(): Promise<number | null>;
  readonly stderr: () => string;
}

export async function startHarness(options: HarnessOptions = {}): Promise<HarnessHost> {
  const child: ChildProcessWithoutNullStreams = spawn(HARNESS_PATH, options.args ?? [], {
    env: { ...process.env, ...options.env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const registry = new ChannelRegistry();
  const pending = new Map<
    number,
    { resolve: (v: unknown) => void; reject: (e: unknown) => void }
  >();
  let nextId = 1;
  let errText = "";
  child.stderr.on("data", (d: Buffer) => (errText += d.toString()));

  let markReady: () => void = () => {};
  const ready = new Promise<void>((r) => (markReady = r));
  const lines = createInterface({ input: child.stdout });
  lines.on("line", (line) => {
    const msg = JSON.parse(line) as {
      id?: number;
      answer?: unknown;
      channel?: number;
      seq?: number;
      message?: unknown;
      ready?: boolean;
    };
    if (msg.ready) return markReady();
    if (typeof msg.channel === "number") {
      registry.deliver(msg.channel, msg.seq ?? 0, msg.message);
      return;
    }
    if (typeof msg.id === "number") {
      const p = pending.get(msg.id);
      pending.delete(msg.id);
      if (!p) return;
      try {
        p.resolve(settleEnvelope(msg.answer));
      } catch (e) {
        p.reject(e);
      }
    }
  });
  const exited = new Promise<number | null>((r) => child.on("exit", (code) => r(code)));
  exited.then(() => {
    for (const p of pending.values()) p.reject(new Error("harness exited"));
    pending.clear();
  });
  await Promise.race([
    ready,
    exited.then(() => Promise.reject(new Error(`harness exited: ${errText}`))),
  ]);

  return {
    invoke(command, args = {}) {
      const id = nextId++;
      return new Promise((resolvePromise, reject) => {
        pending.set(id, { resolve: resolvePromise, reject });
        child.stdin.write(JSON.stringify({ id, cmd: command, args }) + "\n");
      });
    },
    createChannel<T>(): Channel<T> {
      return registry.create<T>();
    },
    reload() {
      child.stdin.write(JSON.stringify({ control: "reload" }) + "\n");
    },
    sendRaw(line: string) {
      child.stdin.write(line + "\n");
    },
    async close() {
      child.stdin.end();
      return exited;
    },
    async kill() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      await exited;
      return child.exitCode;
    },
    stderr: () => errText,
  };
}
