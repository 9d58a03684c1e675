// Riding in the real app: the local backend beside it, the simulated trainer, the rider's FTP
// set through the rider store over the app's own file store, and the pre-ride checks driven by
// their buttons.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startLocalBackend } from "../../dev/backend/local-backend";
import type { CommandArgs, HostBridge } from "../../apps/desktop/web/host/bridge";
import { createNativeLocalStoreDependencies } from "../../apps/desktop/web/host/local-store-dependencies";
import { initRiderStore, reopenRiderStore, setManualFtp } from "../../app/stores/rider-store";
import { startApp, until, type RunningApp } from "./app";

export const ORIGIN = "velandro://app";

/** A starter workout of the built-in catalog: 25 minutes, four intervals, the first a ramp. */
export const STARTER_VERSION_ID = "019438e9-4800-7076-871d-7ffaa13a1318";

const POST_COMMAND = `
  const [body, done] = arguments;
  window.webkit.messageHandlers.velandro.postMessage(body).then(done, (e) =>
    done(JSON.stringify({ ok: false, message: String(e) })));
`;

export interface RideApp extends RunningApp {
  /** The host's commands, called from the page exactly as its bridge calls them. */
  host: HostBridge;
  /** The page's visible text, one line per block. */
  text(): Promise<string>;
  /** Clicks the first button whose text or accessible label is `label` (or matches it); false
   *  when none shows or it is disabled. */
  press(label: string | RegExp): Promise<boolean>;
  /** Waits until the page's text contains `needle`; the text at that moment, or undefined. */
  waitForText(needle: string | RegExp, timeoutMs?: number): Promise<string | undefined>;
  /** Stops the app, then the local backend, and removes their folders. */
  stop(): Promise<void>;
}

function bridgeOver(app: RunningApp): HostBridge {
  return {
    async invoke(command: string, args: CommandArgs = {}) {
      const envelope = JSON.parse(
        await app.session.executeAsync<string>(POST_COMMAND, [
          JSON.stringify({ cmd: command, args }),
        ]),
      ) as { ok: boolean; value?: unknown; error?: string; message?: string };
      if (envelope.ok) return envelope.value;
      // The page's bridge rejects with the bare kind, or with an Error for framework refusals.
      throw envelope.error ?? new Error(envelope.message);
    },
    createChannel() {
      throw new Error("channels are not driven from the test");
    },
  };
}

/** The app with the local backend and the simulated trainer of `scenario`; `env` is added to the
 *  app's environment. */
export async function startRideApp(
  scenario = "happy-ride",
  env: Record<string, string> = {},
): Promise<RideApp> {
  const backendDir = mkdtempSync(join(tmpdir(), "velandro-e2e-backend-"));
  const settingsFile = join(backendDir, "settings.json");
  const backend = await startLocalBackend({
    dataDir: join(backendDir, "data"),
    settingsFile,
    port: 0,
  });
  let app: RunningApp;
  try {
    app = await startApp({
      args: ["--simulated-trainer", scenario],
      env: { ...env, VELANDRO_BACKEND_SETTINGS: settingsFile },
    });
  } catch (error) {
    await backend.stop();
    rmSync(backendDir, { recursive: true, force: true });
    throw error;
  }
  const text = () => app.session.execute<string>("return document.body.innerText");
  return {
    ...app,
    host: bridgeOver(app),
    text,
    press: (label) =>
      app.session.execute<boolean>(
        `const [text, source, flags] = arguments;
         const pattern = source === null ? null : new RegExp(source, flags);
         const fits = (value) => value !== null && (pattern ? pattern.test(value) : value === text);
         const b = [...document.querySelectorAll("button, [role=button]")].find(
           (e) => fits(e.textContent.trim()) || fits(e.getAttribute("aria-label")));
         if (!b || b.disabled || b.getAttribute("aria-disabled") === "true") return false;
         b.click();
         return true;`,
        typeof label === "string" ? [label, null, null] : [null, label.source, label.flags],
      ),
    waitForText: (needle, timeoutMs = 15_000) =>
      until(async () => {
        const now = await text();
        const found = typeof needle === "string" ? now.includes(needle) : needle.test(now);
        return found ? now : undefined;
      }, timeoutMs),
    async stop() {
      await app.stop();
      await backend.stop();
      rmSync(backendDir, { recursive: true, force: true });
    },
  };
}

// The rider store is one per process and opens once, while each app keeps its own files: the
// store's bridge follows the app of the latest call, and a later app reopens the store over it.
let riderStoreHost: HostBridge | null = null;
const riderStoreBridge: HostBridge = {
  invoke: (command, args) => {
    if (riderStoreHost === null) throw new Error("no app holds the rider store");
    return riderStoreHost.invoke(command, args);
  },
  createChannel: () => {
    throw new Error("channels are not driven from the test");
  },
};

/** Sets the rider's FTP through the rider store over the app's own file store. The app's page
 *  reads it when it next loads. */
export async function setRiderFtp(app: RideApp, watts: number): Promise<void> {
  const first = riderStoreHost === null;
  riderStoreHost = app.host;
  const opened = first
    ? await initRiderStore(createNativeLocalStoreDependencies(riderStoreBridge))
    : await reopenRiderStore();
  if (opened.kind !== "ready") throw new Error(`the rider store did not open: ${opened.kind}`);
  const set = await setManualFtp(watts);
  if (!set.ok) throw new Error(`the FTP was not saved: ${JSON.stringify(set)}`);
}

/** Opens the pre-ride checks of `versionId`, pairs the simulated trainer from its card and waits
 *  for the first target to be offered. */
export async function pairSimulatedTrainer(
  app: RideApp,
  versionId = STARTER_VERSION_ID,
): Promise<void> {
  await app.session.navigate(`${ORIGIN}/preflight/${versionId}`);
  if (!(await until(() => app.press("Buscar trainer"), 15_000)))
    throw new Error(`no trainer scan button:\n${await app.text()}`);
  if (!(await until(() => app.press("Velandro Sim Trainer"), 15_000)))
    throw new Error(`the simulated trainer was not offered:\n${await app.text()}`);
  if (!(await app.waitForText("Confirmar y empezar cuenta regresiva", 20_000)))
    throw new Error(`the checks did not pass:\n${await app.text()}`);
}

/** Confirms the first target and waits for the countdown to hand over to the running ride. */
export async function countDownToRide(app: RideApp): Promise<void> {
  if (!(await until(() => app.press("Confirmar y empezar cuenta regresiva"), 10_000)))
    throw new Error(`the first target could not be confirmed:\n${await app.text()}`);
  if (!(await app.waitForText("Rodando", 20_000)))
    throw new Error(`the ride did not start:\n${await app.text()}`);
}
