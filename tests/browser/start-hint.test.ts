// The page bundle opened in a plain browser, outside the desktop host: under the app's
// content-security policy it must show only the hint, in the browser's language.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "./support/chromium";
import { serveBundle, type ServedBundle } from "./support/bundle-server";

const CONFIG = fileURLToPath(new URL("../../apps/desktop/web/vite.config.ts", import.meta.url));

let outDir: string;
let served: ServedBundle;
let origin: string;
let browser: Browser;

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), "velandro-web-"));
  await build({ configFile: CONFIG, logLevel: "silent", build: { outDir, emptyOutDir: true } });
  served = await serveBundle(outDir);
  origin = served.origin;
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await served?.close();
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

describe("the bundle outside the host", () => {
  it.each([
    ["es-MX", "Abre Velandro desde la aplicación de escritorio."],
    ["es-AR", "Abre Velandro desde la aplicación de escritorio."],
    ["en-US", "Open Velandro from the desktop app."],
    ["de-DE", "Open Velandro from the desktop app."],
  ])("with browser language %s shows only %j", async (locale, hint) => {
    const context = await browser.newContext({ locale });
    const page = await context.newPage();
    const problems: string[] = [];
    page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => (document.getElementById("root")?.textContent ?? "") !== "");
    const root = await page.evaluate(() => {
      const element = document.getElementById("root")!;
      return { text: element.textContent, children: element.childElementCount };
    });
    expect(root).toEqual({ text: hint, children: 0 });
    expect(await page.evaluate(() => "velandroPlatform" in window)).toBe(false);
    expect(problems).toEqual([]);
    await context.close();
  });
});

describe("the bundle over a stand-in for the host's script messages", () => {
  async function openWith(platform: string) {
    const context = await browser.newContext({ locale: "en-US" });
    await context.addInitScript((word: string) => {
      const calls: string[] = [];
      (window as unknown as { __calls: string[] }).__calls = calls;
      (window as unknown as { webkit: unknown }).webkit = {
        messageHandlers: {
          velandro: {
            postMessage: async (body: string) => {
              const { cmd } = JSON.parse(body) as { cmd: string };
              calls.push(cmd);
              if (cmd === "desktop_platform") return JSON.stringify({ ok: true, value: word });
              return JSON.stringify({ ok: false, message: `Command ${cmd} not found` });
            },
          },
        },
      };
    }, platform);
    const page = await context.newPage();
    const problems: string[] = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => (document.getElementById("root")?.textContent ?? "") !== "");
    return { context, page, problems };
  }

  it("starts on windows: records the platform, sets the language, renders the shell, and cancels the reload keys' default action", async () => {
    const { context, page, problems } = await openWith("windows");
    await page.getByRole("tablist").waitFor();
    const state = await page.evaluate(() => {
      const descriptor = Object.getOwnPropertyDescriptor(window, "velandroPlatform");
      return {
        tabs: [...document.querySelectorAll('#root [role="tab"]')].map((tab) =>
          tab.getAttribute("aria-label"),
        ),
        lang: document.documentElement.lang,
        platform: descriptor?.value,
        writable: descriptor?.writable,
        enumerable: descriptor?.enumerable,
        uuid: typeof crypto.randomUUID,
        // The rider store opens at start, through the local store.
        calls: [...new Set((window as unknown as { __calls: string[] }).__calls)],
      };
    });
    expect(state).toEqual({
      tabs: ["Inicio", "Biblioteca", "Rodada", "Historial", "Perfil"],
      lang: "es-MX",
      platform: "windows",
      writable: false,
      enumerable: false,
      uuid: "function",
      // The account store restores its session at start, beside the rider store's open.
      calls: ["desktop_platform", "secret_read", "local_store"],
    });
    const prevented = await page.evaluate(() =>
      [
        { key: "F5" },
        { key: "r", ctrlKey: true },
        { key: "R", ctrlKey: true, shiftKey: true },
        { key: "x", ctrlKey: true },
      ].map((init) => {
        const event = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      }),
    );
    expect(prevented).toEqual([true, true, true, false]);
    expect(problems).toEqual([]);
    await context.close();
  });

  it("shows the hint when the host answers another platform word", async () => {
    const { context, page, problems } = await openWith("linux");
    expect(await page.evaluate(() => document.getElementById("root")!.innerHTML)).toBe(
      "Open Velandro from the desktop app.",
    );
    expect(problems).toEqual([]);
    await context.close();
  });
});
