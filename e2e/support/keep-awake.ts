// Watching the app's keep-awake from outside: a private bus daemon stands in for the system
// bus, python3-dbusmock's logind answers on it, and the test lists logind's inhibitors. The
// app takes logind's "sleep:idle" lock on every keep-awake request, and logind drops it when
// the app closes the lock's descriptor (or ends).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { until } from "./app";

const run = promisify(execFile);

const LOGIND = "org.freedesktop.login1";

/** One of logind's inhibitors: what it blocks, who took it, why, and its mode. */
export interface Inhibitor {
  what: string;
  who: string;
  why: string;
  mode: string;
}

export interface FakeLogind {
  /** The variables that make a process use this bus as its system bus. */
  env: Record<string, string>;
  inhibitors(): Promise<Inhibitor[]>;
  stop(): Promise<void>;
}

function ended(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once("exit", () => done()));
}

async function stopChild(child: ChildProcess): Promise<void> {
  child.kill("SIGTERM");
  await ended(child);
}

function busAddress(daemon: ChildProcess): Promise<string> {
  return new Promise((done, fail) => {
    const lines = createInterface({ input: daemon.stdout! });
    lines.once("line", (line) => {
      lines.close();
      done(line.trim());
    });
    daemon.once("exit", (code) => fail(new Error(`dbus-daemon ended (${code})`)));
  });
}

async function send(
  address: string,
  destination: string,
  path: string,
  method: string,
  ...contents: string[]
): Promise<string> {
  const { stdout } = await run("dbus-send", [
    `--bus=${address}`,
    "--print-reply",
    `--dest=${destination}`,
    path,
    method,
    ...contents,
  ]);
  return stdout;
}

/** The strings of each struct in dbus-send's printed reply of ListInhibitors. */
function parseInhibitors(reply: string): Inhibitor[] {
  const out: Inhibitor[] = [];
  for (const struct of reply.split("struct {").slice(1)) {
    const strings = [...struct.matchAll(/^\s*string "(.*)"$/gm)].map((m) => m[1]!);
    const [what = "", who = "", why = "", mode = ""] = strings;
    out.push({ what, who, why, mode });
  }
  return out;
}

export async function startFakeLogind(): Promise<FakeLogind> {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let logind: ChildProcess | undefined;
  try {
    const address = await busAddress(daemon);
    const env = { DBUS_SYSTEM_BUS_ADDRESS: address };
    // Debian's python carries dbusmock; a python on PATH may not.
    logind = spawn("/usr/bin/python3", ["-m", "dbusmock", "--system", "--template", "logind"], {
      env: { ...process.env, ...env },
      stdio: "ignore",
    });
    const owned = await until(
      () =>
        send(
          address,
          "org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          `string:${LOGIND}`,
        ).then(
          (reply) => (reply.includes("boolean true") ? true : undefined),
          () => undefined,
        ),
      15_000,
    );
    if (!owned) throw new Error("python3-dbusmock did not answer as logind");
    const running = logind;
    return {
      env,
      inhibitors: async () =>
        parseInhibitors(
          await send(
            address,
            LOGIND,
            "/org/freedesktop/login1",
            `${LOGIND}.Manager.ListInhibitors`,
          ),
        ),
      async stop() {
        await stopChild(running);
        await stopChild(daemon);
      },
    };
  } catch (error) {
    if (logind) await stopChild(logind);
    await stopChild(daemon);
    throw error;
  }
}
