// A test page folder built as the app's bundle is (the app's fonts, no inlined assets), served
// under the app's content-security policy, with Chromium started to open it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { build } from "vite";
import { fontAssets } from "../../../apps/desktop/web/font-assets";
import { launchChromium } from "./chromium";
import { serveBundle, type ServedBundle } from "./bundle-server";

const PUBLIC = fileURLToPath(new URL("../../../apps/desktop/web/public/", import.meta.url));

export interface TestPage {
  readonly served: ServedBundle;
  readonly browser: Browser;
  close(): Promise<void>;
}

export interface TestPageOptions {
  /** Page paths answer the page's index.html, so routes can be opened directly. */
  readonly pagesFallBackToIndex?: boolean;
}

export async function openTestPage(root: string, options: TestPageOptions = {}): Promise<TestPage> {
  const outDir = await mkdtemp(join(tmpdir(), "velandro-page-"));
  await build({
    configFile: false,
    root,
    publicDir: PUBLIC,
    logLevel: "silent",
    plugins: [fontAssets()],
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, target: "es2022" },
  });
  const served = await serveBundle(outDir, {
    pagesFallBackToIndex: options.pagesFallBackToIndex ?? false,
  });
  const browser = await launchChromium();
  return {
    served,
    browser,
    async close() {
      await browser.close();
      await served.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
