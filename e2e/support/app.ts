// Starts the real app under WebKitWebDriver, one app at a time (it is a single instance).
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { WebDriverSession, request } from "./webdriver";

const LAUNCHER = fileURLToPath(new URL("./launch-app.sh", import.meta.url));

export const APP_PATH = resolve(process.env.VELANDRO_APP ?? "build/dev/apps/desktop/host/velandro");

export interface RunningApp {
  session: WebDriverSession;
  pid: number;
  dataDir: string;
  /** Resolves once the app's process has ended; false when it is still running at the deadline. */
  waitForExit(timeoutMs?: number): Promise<boolean>;
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

export function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export async function until<T>(
  probe: () => Promise<T | undefined> | T | undefined,
  timeoutMs = 10_000,
): Promise<T | undefined> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) return undefined;
    await new Promise((r) => setTimeout(r, 50));
  }
}

export interface AppOptions {
  /** Switches passed to the app after `--automation`. */
  args?: string[];
  /** Variables added to the app's environment. */
  env?: Record<string, string>;
}

export async function startApp(options: AppOptions = {}): Promise<RunningApp> {
  const dataDir = mkdtempSync(join(tmpdir(), "velandro-e2e-"));
  const pidFile = join(dataDir, "app.pid");
  const port = await freePort();
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: {
      ...process.env,
      VELANDRO_APP: APP_PATH,
      VELANDRO_PID_FILE: pidFile,
      XDG_DATA_HOME: join(dataDir, "data"),
      ...options.env,
    },
    stdio: "ignore",
  });
  const base = `http://127.0.0.1:${port}`;
  await until(
    () =>
      request(base, "GET", "/status").then(
        () => true,
        () => undefined,
      ),
    10_000,
  );
  const session = await WebDriverSession.create(base, {
    "webkitgtk:browserOptions": {
      binary: LAUNCHER,
      args: ["--automation", ...(options.args ?? [])],
    },
  });
  const pid = Number(readFileSync(pidFile, "utf8").trim());
  // The page has started once its first answer is on screen.
  await until(
    () =>
      session
        .execute<string>("return document.getElementById('root')?.textContent ?? ''")
        .then((t) => (t.startsWith("Velandro") ? t : undefined)),
    15_000,
  );
  const waitForExit = async (timeoutMs = 10_000) =>
    (await until(() => (alive(pid) ? undefined : true), timeoutMs)) === true;
  return {
    session,
    pid,
    dataDir,
    waitForExit,
    async stop() {
      await session.delete();
      if (alive(pid)) process.kill(pid, "SIGKILL");
      await waitForExit(5_000);
      driver.kill("SIGTERM");
      if (existsSync(dataDir)) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
