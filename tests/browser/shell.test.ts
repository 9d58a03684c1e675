// The navigation shell in Chromium under the app's content-security policy, over stand-ins
// for the ride, the account and the screens (tests/browser/shell-page): the shortcuts and
// the back key, the ride lock, the stacks with their lower screens kept mounted, the back
// button, the bar at its width and height boundaries, and a failed font load.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { FONT_FACES } from "../../app/theme/fonts";
import type { ServedBundle } from "./support/bundle-server";
import { openTestPage, type TestPage } from "./support/test-page";

const PAGE = fileURLToPath(new URL("./shell-page/", import.meta.url));
const ARTIFACTS = fileURLToPath(new URL("../../build/shell/", import.meta.url));

let testPage: TestPage;
let served: ServedBundle;
let browser: Browser;

beforeAll(async () => {
  testPage = await openTestPage(PAGE, { pagesFallBackToIndex: true });
  ({ served, browser } = testPage);
}, 120_000);

afterAll(async () => {
  await testPage?.close();
});

interface OpenOptions {
  readonly viewport?: { width: number; height: number };
  readonly query?: string;
}

interface Opened {
  readonly page: Page;
  close(): Promise<void>;
}

async function open(path: string, options: OpenOptions = {}): Promise<Opened> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
  });
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      const log = ((window as unknown as { __violations?: string[] }).__violations ??= []);
      log.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" && !message.text().includes("404"))
      problems.push(`console: ${message.text()}`);
  });
  const separator = path.includes("?") ? "&" : "?";
  await page.goto(`${served.origin}${path}${options.query ? separator + options.query : ""}`);
  await page.locator(".v-shell").waitFor();
  return {
    page,
    close: async () => {
      const violations = await page.evaluate(
        () => (window as unknown as { __violations?: string[] }).__violations ?? [],
      );
      expect(violations).toEqual([]);
      expect(problems).toEqual([]);
      await context.close();
    },
  };
}

/** The focused screen's route and parameters, and the address bar. */
async function where(page: Page) {
  return page.evaluate(() => {
    const focused = document.querySelectorAll('[data-probe][data-focused="true"]');
    return {
      address: location.pathname + location.search,
      focused: [...focused].map((e) => e.getAttribute("data-probe")),
    };
  });
}

const shell = (page: Page, code: string) =>
  page.evaluate(`(() => { const shell = window.__shell; ${code} })()`);

type Step =
  | { press: string; in?: "field" }
  | { run: string }
  | { hold: string }
  | { release: string }
  | { click: string };

async function perform(page: Page, step: Step): Promise<void> {
  if ("press" in step) {
    if (step.in === "field") {
      const field = page.locator('[data-focused="true"] input');
      await field.focus();
      await field.press(step.press);
    } else {
      await page.locator("body").focus();
      await page.keyboard.press(step.press);
    }
  } else if ("run" in step) await shell(page, step.run);
  else if ("hold" in step) await page.keyboard.down(step.hold);
  else if ("release" in step) await page.keyboard.up(step.release);
  else
    await page.locator('[data-focused="true"]').getByRole("button", { name: step.click }).click();
}

describe("shortcuts and the back key", () => {
  it.each<[string, string, string, readonly Step[], string]>([
    ["Ctrl+3 opens the ride tab", "/", "", [{ press: "Control+Digit3" }], "/ride"],
    ["Ctrl+1 opens home", "/settings", "", [{ press: "Control+Digit1" }], "/"],
    ["Ctrl+2 opens the library", "/", "", [{ press: "Control+Digit2" }], "/library"],
    ["Ctrl+4 opens history", "/", "", [{ press: "Control+Digit4" }], "/history"],
    ["Ctrl+5 opens settings", "/", "", [{ press: "Control+Digit5" }], "/settings"],
    [
      "Command+3 on macos opens the ride tab",
      "/",
      "platform=macos",
      [{ press: "Meta+Digit3" }],
      "/ride",
    ],
    ["Ctrl+3 on macos does nothing", "/", "platform=macos", [{ press: "Control+Digit3" }], "/"],
    ["Command+3 on windows does nothing", "/", "", [{ press: "Meta+Digit3" }], "/"],
    ["Ctrl+Shift+3 does nothing", "/", "", [{ press: "Control+Shift+Digit3" }], "/"],
    ["Alt+Ctrl+3 does nothing", "/", "", [{ press: "Alt+Control+Digit3" }], "/"],
    ["Ctrl+Numpad3 does nothing", "/", "", [{ press: "Control+Numpad3" }], "/"],
    [
      "Ctrl+2 in a text field does nothing",
      "/",
      "",
      [{ press: "Control+Digit2", in: "field" }],
      "/",
    ],
    [
      "Ctrl+2 with a dialog open does nothing",
      "/",
      "",
      [{ click: "sheet" }, { press: "Control+Digit2" }],
      "/",
    ],
    [
      "a held Ctrl+3 acts once, not on its repeats",
      "/",
      "",
      [
        { hold: "Control" },
        { hold: "Digit3" },
        { run: "shell.navigator.navigate('/')" },
        { hold: "Digit3" },
        { release: "Digit3" },
        { release: "Control" },
      ],
      "/",
    ],
    [
      "shortcuts are off while the bar is hidden on a detail",
      "/workout/v1",
      "",
      [{ press: "Control+Digit1" }],
      "/workout/v1",
    ],
    [
      "shortcuts are off during an account deletion",
      "/",
      "",
      [{ run: "shell.setDeleting(true)" }, { press: "Control+Digit3" }],
      "/",
    ],
    [
      "they come back when the deletion ends",
      "/",
      "",
      [
        { run: "shell.setDeleting(true)" },
        { run: "shell.setDeleting(false)" },
        { press: "Control+Digit3" },
      ],
      "/ride",
    ],
    [
      "Escape on a deep-linked history detail goes to history",
      "/history/r1",
      "",
      [{ press: "Escape" }],
      "/history",
    ],
    [
      "Escape at a tab's first screen returns to the tab before",
      "/",
      "",
      [{ press: "Control+Digit4" }, { press: "Escape" }],
      "/",
    ],
    [
      "Escape in a text field does nothing",
      "/workout/v1",
      "",
      [{ press: "Escape", in: "field" }],
      "/workout/v1",
    ],
    [
      "Escape with a dialog open does nothing",
      "/workout/v1",
      "",
      [{ click: "sheet" }, { press: "Escape" }],
      "/workout/v1",
    ],
    [
      "a screen's own back handler is asked before the navigator's",
      "/history/r1",
      "",
      [
        { run: "shell.backKeys.addEventListener('hardwareBackPress', () => true)" },
        { press: "Escape" },
      ],
      "/history/r1",
    ],
    ["Escape with nowhere to go does nothing", "/", "", [{ press: "Escape" }], "/"],
  ])("%s", async (_name, start, query, steps, address) => {
    const { page, close } = await open(start, { query });
    for (const step of steps) await perform(page, step);
    expect((await where(page)).address.replace(/[?&]platform=macos/, "")).toBe(address);
    await close();
  });

  it("the tab items name their shortcut for the platform", async () => {
    for (const [query, prefix] of [
      ["", "Ctrl+"],
      ["platform=macos", "⌘"],
    ] as const) {
      const { page, close } = await open("/", { query });
      const tabs = page.getByRole("tab");
      const described = await tabs.evaluateAll((items) =>
        items.map((item) => [
          item.getAttribute("aria-label"),
          document.getElementById(item.getAttribute("aria-describedby")!)?.textContent,
          item.getAttribute("aria-selected"),
        ]),
      );
      expect(described).toEqual([
        ["Inicio", `${prefix}1`, "true"],
        ["Biblioteca", `${prefix}2`, "false"],
        ["Rodada", `${prefix}3`, "false"],
        ["Historial", `${prefix}4`, "false"],
        ["Perfil", `${prefix}5`, "false"],
      ]);
      await close();
    }
  });
});

describe("the ride lock", () => {
  it("disables the other tabs, holds the shortcuts and back, then hides the bar", async () => {
    const { page, close } = await open("/");
    await page.getByRole("tab", { name: "Biblioteca" }).click();
    await page.getByRole("tab", { name: "Rodada" }).click();
    await shell(page, "shell.setRide(true, false)");
    const disabled = await page
      .getByRole("tab")
      .evaluateAll((items) => items.map((item) => item.getAttribute("aria-disabled")));
    expect(disabled).toEqual(["true", "true", null, "true", "true"]);
    const opacity = await page
      .getByRole("tab", { name: "Inicio" })
      .evaluate((item) => getComputedStyle(item).opacity);
    expect(opacity).toBe("0.45");
    // Pressed anyway (past the check that it is enabled): nothing happens.
    await page.getByRole("tab", { name: "Inicio" }).click({ force: true });
    expect((await where(page)).address).toBe("/ride");
    await page.keyboard.press("Control+Digit1");
    await page.keyboard.press("Escape");
    expect((await where(page)).address).toBe("/ride");
    // The ride tab itself stays usable.
    await page.getByRole("tab", { name: "Rodada" }).click();
    expect((await where(page)).address).toBe("/ride");

    await shell(page, "shell.setRide(true, true)");
    expect(await page.getByRole("tablist").count()).toBe(0);
    await page.keyboard.press("Control+Digit1");
    expect((await where(page)).address).toBe("/ride");

    await shell(page, "shell.setRide(false, false)");
    expect(
      await page.getByRole("tab", { name: "Inicio" }).getAttribute("aria-disabled"),
    ).toBeNull();
    await page.keyboard.press("Escape");
    expect((await where(page)).address).toBe("/library");
    await page.keyboard.press("Control+Digit1");
    expect((await where(page)).address).toBe("/");
    await close();
  });
});

describe("the stacks", () => {
  it("keep the library mounted under a detail, with what was typed, and focus it again", async () => {
    const { page, close } = await open("/library");
    await page.locator('[data-probe="library"] input').fill("subidas");
    await page.locator('[data-probe="library"]').getByRole("button", { name: "detail" }).click();
    expect(await where(page)).toEqual({ address: "/workout/v1", focused: ["workout/[versionId]"] });
    const below = page.locator('[data-probe="library"]');
    expect(await below.count()).toBe(1);
    expect(await below.isVisible()).toBe(false);
    expect(await page.getByRole("tablist").count()).toBe(0);
    // The workout detail's header: the back button and an empty title.
    const header = page.locator(".v-stack-header");
    expect(await header.getByRole("heading").textContent()).toBe("");
    await header.getByRole("button", { name: "Volver" }).click();
    expect(await where(page)).toEqual({ address: "/library", focused: ["library"] });
    expect(await below.locator("input").inputValue()).toBe("subidas");
    expect(await below.getAttribute("data-focus-count")).toBe("2");
    expect(await page.getByRole("tablist").count()).toBe(1);
    await close();
  });

  it("a screen below the top unmounts its dialog, so the keys work, and shows it again on return", async () => {
    const { page, close } = await open("/library");
    await page.locator('[data-probe="library"]').getByRole("button", { name: "sheet" }).click();
    expect(await page.getByRole("dialog").count()).toBe(1);
    await shell(page, "shell.navigator.push('/workout/v1')");
    expect(await page.locator('[role="dialog"], [aria-modal="true"]').count()).toBe(0);
    await page.keyboard.press("Escape");
    expect((await where(page)).address).toBe("/library");
    expect(await page.getByRole("dialog").count()).toBe(1);
    await close();
  });

  it("a hidden tab's screen unmounts its dialog too", async () => {
    const { page, close } = await open("/history");
    await page
      .locator('[data-probe="history/index"]')
      .getByRole("button", { name: "sheet" })
      .click();
    await shell(page, "shell.navigator.navigate('/')");
    expect(await page.locator('[role="dialog"]').count()).toBe(0);
    await page.keyboard.press("Control+Digit2");
    expect((await where(page)).address).toBe("/library");
    await close();
  });

  it.each([
    ["/history/r1", "Resultados", "/history", "history/index"],
    ["/workout/v1", "", "/library", "library"],
    ["/preflight/v1", "Antes de empezar", "/library", "library"],
    ["/results/r1?from=history", "Resultados", "/library", "library"],
    ["/create-workout", "Crear", "/library", "library"],
  ])(
    "%s opened directly has title %j and its back button goes to %s",
    async (path, title, back, screen) => {
      const { page, close } = await open(path);
      expect(await page.locator(".v-stack-header").getByRole("heading").textContent()).toBe(title);
      await page.getByRole("button", { name: "Volver" }).click();
      expect(await where(page)).toEqual({ address: back, focused: [screen] });
      await close();
    },
  );

  it("the ride tab's press drops the ride's workout", async () => {
    const { page, close } = await open("/ride?versionId=v9");

    expect(await page.locator('[data-probe="ride"]').getAttribute("data-params")).toBe(
      JSON.stringify({ versionId: "v9" }),
    );
    await page.getByRole("tab", { name: "Rodada" }).click();
    expect(await page.locator('[data-probe="ride"]').getAttribute("data-params")).toBe("{}");
    expect((await where(page)).address).toBe("/ride");
    await close();
  });

  it("an unknown path starts at home, and a route without a screen shows the shell alone", async () => {
    const unknown = await open("/harness");
    expect(await where(unknown.page)).toEqual({ address: "/harness", focused: ["index"] });
    await unknown.close();
    const bare = await open("/history/r1", { query: "screens=none" });
    expect(await bare.page.locator(".v-stack-header").count()).toBe(1);
    expect(await bare.page.locator("[data-probe]").count()).toBe(0);
    await bare.close();
  });
});

describe("the account gate", () => {
  it("leaving the tabs starts them over at home, with no screen of before", async () => {
    const { page, close } = await open("/workout/v1");
    await page.locator('[data-probe="workout/[versionId]"] input').fill("antes");
    await shell(page, "shell.navigator.navigate('/history/r1')");
    await shell(page, "shell.setGate('sign-in')");
    expect(await page.locator('[data-gate="sign-in"]').count()).toBe(1);
    expect(await page.getByRole("tablist").count()).toBe(0);
    await shell(page, "shell.setGate('tabs')");
    expect(await where(page)).toEqual({ address: "/", focused: ["index"] });
    expect(await page.locator('[data-probe="workout/[versionId]"]').count()).toBe(0);
    expect(await page.locator('[data-probe="history/[rideId]"]').count()).toBe(0);
    await close();
  });
});

describe("the bar's layout", () => {
  it.each([
    [1059, 620, false],
    [1060, 620, true],
    [1280, 499, true],
    [1280, 500, true],
    [860, 745, false],
    [1920, 1080, true],
  ])(
    "at %i × %i the bar is 72 high above the content, wordmark text %s",
    async (width, height, text) => {
      const { page, close } = await open("/", { viewport: { width, height } });
      const bar = await page.locator(".v-tab-bar").boundingBox();
      const content = await page.locator('[data-testid="tab-home"]').boundingBox();
      expect(bar).toMatchObject({ x: 0, y: 0, width, height: 72 });
      expect(content).toMatchObject({ y: 72, height: height - 72 });
      expect(await page.locator('.v-tab-bar svg[data-art="app-mark"]').boundingBox()).toMatchObject(
        {
          width: 68,
          height: 68,
        },
      );
      expect(await page.locator(".v-wordmark").count()).toBe(text ? 1 : 0);
      // Every item sits in the bar's one row, centred: 14 above and below its 44.
      const items = await page.getByRole("tab").evaluateAll((tabs) =>
        tabs.map((tab) => {
          const box = tab.getBoundingClientRect();
          return [box.top, box.bottom, box.right <= window.innerWidth];
        }),
      );
      expect(items).toEqual(Array(5).fill([14, 58, true]));
      await close();
    },
  );

  it("a detail route gives the whole window to its screen", async () => {
    const { page, close } = await open("/history/r1", { viewport: { width: 860, height: 620 } });
    const content = await page.locator('[data-testid="tab-history"]').boundingBox();
    expect(content).toMatchObject({ y: 0, height: 620 });
    await close();
  });

  it("draws the items in their colours; a screenshot is kept", async () => {
    const { page, close } = await open("/", { viewport: { width: 1280, height: 720 } });
    const looks = await page.getByRole("tab").evaluateAll((items) =>
      items.map((item) => {
        const style = getComputedStyle(item);
        const label = getComputedStyle(item.querySelector("span:not(.v-icon)")!);
        return [style.backgroundColor, label.color, style.height, style.borderRadius];
      }),
    );
    expect(looks).toEqual([
      ["rgb(24, 86, 106)", "rgb(255, 255, 255)", "44px", "22px"],
      ["rgba(0, 0, 0, 0)", "rgb(211, 238, 245)", "44px", "22px"],
      ["rgb(228, 245, 106)", "rgb(15, 27, 45)", "44px", "22px"],
      ["rgba(0, 0, 0, 0)", "rgb(211, 238, 245)", "44px", "22px"],
      ["rgba(0, 0, 0, 0)", "rgb(211, 238, 245)", "44px", "22px"],
    ]);
    await page.waitForFunction(() => !document.querySelector(".v-splash"));
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, "shell.png") });
    await close();
  });
});

describe("fonts", () => {
  it("a failed font load still shows the app and is logged by its error's name", async () => {
    const { page, close } = await open("/", { query: "fonts=fail" });
    expect(await page.getByRole("tab").count()).toBe(5);
    expect(await page.evaluate("window.__shell.log")).toEqual([
      "fonts Font loading failed: NetworkError",
    ]);
    await page.waitForFunction(() => !document.querySelector(".v-splash"));
    await close();
  });

  it("the splash is gone once the fonts have loaded, and the text uses them", async () => {
    const { page, close } = await open("/");
    await page.waitForFunction(() => !document.querySelector(".v-splash"));
    expect(await page.evaluate("window.__shell.log")).toEqual([]);
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family),
    );
    expect(loaded.sort()).toEqual(FONT_FACES.map((face) => face.family).sort());
    await close();
  });
});
