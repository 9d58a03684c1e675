// What the theme costs the page: the bytes the fonts and style sheets add to the asset table
// (Brotli, as the host embeds them; the target is under 400 KiB in all), beside the rest of
// the bundle; and the first paint of a page shell that waits for its fonts, beside the
// placeholder page with none, in Chromium under the app's policy.
import { mkdtemp, readFile, readdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { build } from "vite";
import { afterAll, bench, describe } from "vitest";
import { fontAssets } from "../../apps/desktop/web/font-assets";
import { launchChromium } from "./support/chromium";
import { serveBundle } from "./support/bundle-server";

const TARGET_BYTES = 400 * 1024;

async function files(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { withFileTypes: true });
  const nested = await Promise.all(
    entries.map((entry) =>
      entry.isDirectory() ? files(join(dir, entry.name)) : [join(dir, entry.name)],
    ),
  );
  return nested.flat();
}

const packed = async (file: string) =>
  brotliCompressSync(await readFile(file), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;

// The app's own bundle, split into what the theme adds and the rest.
const appDir = await mkdtemp(join(tmpdir(), "velandro-bench-app-"));
await build({
  configFile: fileURLToPath(new URL("../../apps/desktop/web/vite.config.ts", import.meta.url)),
  logLevel: "silent",
  build: { outDir: appDir, emptyOutDir: true },
});
let themeBytes = 0;
let restBytes = 0;
for (const file of await files(appDir)) {
  const path = relative(appDir, file);
  const theme = path.startsWith("fonts/") || path.endsWith(".css");
  if (theme) themeBytes += await packed(file);
  else restBytes += await packed(file);
}
// The components' own sheets enter the bundle once the shell imports them; count them now.
for (const sheet of ["../../app/theme/scopes.css", "../../app/components/components.css"])
  themeBytes += await packed(fileURLToPath(new URL(sheet, import.meta.url)));
const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;
console.log(
  `fonts and style sheets: ${kib(themeBytes)} compressed, ` +
    `${(themeBytes / restBytes).toFixed(2)} x the rest of the bundle (${kib(restBytes)}); ` +
    `target under ${kib(TARGET_BYTES)}: ${(themeBytes / TARGET_BYTES).toFixed(2)} x`,
);
if (themeBytes >= TARGET_BYTES) throw new Error(`the theme adds ${kib(themeBytes)}`);

// The two pages for the first paint.
const paintDir = await mkdtemp(join(tmpdir(), "velandro-bench-paint-"));
const PAINT = fileURLToPath(new URL("./paint/", import.meta.url));
await build({
  configFile: false,
  root: PAINT,
  publicDir: fileURLToPath(new URL("../../apps/desktop/web/public/", import.meta.url)),
  logLevel: "silent",
  plugins: [fontAssets()],
  build: {
    outDir: paintDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: "es2022",
    rollupOptions: { input: [join(PAINT, "shell.html"), join(PAINT, "placeholder.html")] },
  },
});
const served = await serveBundle(paintDir);
const browser = await launchChromium();

afterAll(async () => {
  await browser.close();
  await served.close();
});

async function firstPaint(page: string): Promise<void> {
  // A fresh context each time: nothing cached, fonts loaded again.
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(`${served.origin}/${page}`);
  await tab.waitForFunction(() => "__paintedAt" in window);
  await context.close();
}

describe("first paint with the fonts ready", () => {
  bench("placeholder page", () => firstPaint("placeholder.html"), { iterations: 20 });
  bench("page shell with fonts", () => firstPaint("shell.html"), { iterations: 20 });
});
