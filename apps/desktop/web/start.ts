// The page's start: refuse to run outside the desktop host, then bring up the shims and the
// application. Any failure leaves only the hint to open the desktop app.
import { isClientPlatform, recordClientPlatform } from "./client-platform";
import { ensureRandomUuid, type RandomSource } from "./ensure-random-uuid";
import type { HostBridge } from "./host/bridge";

export const HINT_ES = "Abre Velandro desde la aplicación de escritorio.";
export const HINT_EN = "Open Velandro from the desktop app.";

export interface StartEnvironment {
  readonly window: Window;
  readonly document: Document;
  readonly crypto: RandomSource;
  readonly browserLanguage: string | undefined;
  readonly bridge: () => HostBridge;
  readonly loadShims: () => Promise<{ installShims(target: StartShimTarget): void }>;
  readonly loadRouter: () => Promise<{ renderApplication(root: HTMLElement): void }>;
}

export interface StartShimTarget {
  readonly window: Window;
  readonly document: Document;
  readonly bridge: HostBridge;
}

export function startHint(browserLanguage: string | undefined): string {
  return browserLanguage?.startsWith("es") ? HINT_ES : HINT_EN;
}

async function run(env: StartEnvironment): Promise<void> {
  const bridge = env.bridge();
  const platform = await bridge.invoke("desktop_platform");
  if (!isClientPlatform(platform)) throw new Error("Unsupported host");
  ensureRandomUuid(env.crypto);
  recordClientPlatform(env.window, platform);
  const shims = await env.loadShims();
  shims.installShims({ window: env.window, document: env.document, bridge });
  const root = env.document.getElementById("root");
  if (!root) throw new Error("No root element");
  const router = await env.loadRouter();
  router.renderApplication(root);
}

/** Resolves true when the application started, false when the page shows the hint. */
export async function start(env: StartEnvironment): Promise<boolean> {
  try {
    await run(env);
    return true;
  } catch {
    const root = env.document.getElementById("root");
    if (root) root.textContent = startHint(env.browserLanguage);
    return false;
  }
}
