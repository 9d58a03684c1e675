// The control dock, the shelf and the profile strip in Chromium under the app's
// content-security policy, over real engine rides (tests/browser/dock-page): the controls of
// each ride state with their names and disabled states, the ERG switch, the narrow form, the
// colours of data loss, seeking by dragging and by keyboard, and visible focus.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { ThemeColorName } from "../../app/theme/colors";
import { colorVariable } from "../../app/theme/scope-variables";
import type { ServedBundle } from "./support/bundle-server";
import { openTestPage, type TestPage } from "./support/test-page";

const PAGE = fileURLToPath(new URL("./dock-page/", import.meta.url));
const ARTIFACTS = fileURLToPath(new URL("../../build/dock/", import.meta.url));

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

interface Opened {
  readonly page: Page;
  readonly stacked: Locator;
  readonly inline: Locator;
  readonly shelf: Locator;
  readonly strip: Locator;
  intents(): Promise<unknown[]>;
  close(): Promise<void>;
}

async function open(state: string, width = 1280, locale = "es-MX"): Promise<Opened> {
  const context = await browser.newContext({ viewport: { width, height: 800 } });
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
  await page.goto(`${served.origin}/?state=${state}&locale=${locale}`);
  await page.locator("[data-scope=ride]").waitFor();
  return {
    page,
    stacked: page.getByRole("region", { name: "stacked" }),
    inline: page.getByRole("region", { name: "inline" }),
    shelf: page.getByRole("region", { name: "shelf" }),
    strip: page.getByRole("region", { name: "strip" }),
    intents: () =>
      page.evaluate(() => [
        ...(window as unknown as { __dock: { intents: unknown[] } }).__dock.intents,
      ]),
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

/** Every control of a region: its name, role and whether it is disabled ("name*"). */
async function controls(region: Locator): Promise<string[]> {
  return region.locator("button").evaluateAll((buttons) =>
    buttons.map((button) => {
      const name = button.getAttribute("aria-label") ?? "";
      const role = button.getAttribute("role") === "switch" ? "switch:" : "";
      const checked = button.getAttribute("aria-checked");
      const off = button.getAttribute("aria-disabled") === "true" ? "*" : "";
      return `${role}${name}${checked === null ? "" : `=${checked}`}${off}`;
    }),
  );
}

/** A ride-scope colour token as the browser computes it. */
function token(page: Page, name: string): Promise<string> {
  return page.evaluate(
    (variable) => {
      const probe = document.createElement("span");
      probe.style.color = `var(${variable})`;
      document.querySelector("[data-scope=ride]")!.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    },
    colorVariable(name as ThemeColorName),
  );
}

describe("the dock in each ride state", () => {
  it.each<[string, string[]]>([
    ["preflight", ["Iniciar"]],
    ["countdown", []],
    [
      "riding",
      [
        "Intensidad −5 %",
        "Intensidad +5 %",
        "switch:ERG=true",
        "Retroceder*",
        "Pausar",
        "Adelantar",
      ],
    ],
    [
      "riding-trainerless",
      ["Intensidad −5 %", "Intensidad +5 %", "Retroceder*", "Pausar", "Adelantar"],
    ],
    [
      "erg-off",
      [
        "Intensidad −5 %*",
        "Intensidad +5 %*",
        "switch:ERG=false",
        "Retroceder*",
        "Pausar",
        "Adelantar",
      ],
    ],
    ["paused", ["Terminar", "Reanudar"]],
    ["confirm-resume", ["Terminar", "Confirmar reanudación · 100 W"]],
    ["resume-countdown", ["Terminar", "Reanudando en 3 s…*"]],
    ["reconnecting", ["Terminar", "Reanudar"]],
    ["seek-back", ["Cancelar", "Ir a 0:10", "Retroceder", "Pausar", "Adelantar"]],
    ["ending", ["Continuar", "Descartar", "Guardar antes de tiempo*"]],
    ["finalized", []],
  ])("%s", async (state, expected) => {
    const opened = await open(state);
    expect(await controls(opened.stacked)).toEqual(expected);
    expect(await controls(opened.inline)).toEqual(expected);
    if (expected.length === 0) {
      expect(await opened.stacked.locator(".v-control-dock").count()).toBe(0);
      expect(await opened.shelf.locator(".v-control-shelf").count()).toBe(0);
    }
    await opened.close();
  });

  it("shows the no-trainer box in place of the switch on a ride without trainer", async () => {
    const { stacked, close } = await open("riding-trainerless");
    await expect(stacked.getByTestId("no-trainer").textContent()).resolves.toBe("Sin trainer");
    expect(await stacked.getByRole("switch").count()).toBe(0);
    await close();
  });

  it("shows the ERG-on countdown in the switch, undimmed", async () => {
    const { stacked, close } = await open("erg-on-countdown");
    const erg = stacked.getByRole("switch");
    expect(await erg.getAttribute("aria-label")).toBe("ERG on en 3 s…");
    expect(await erg.textContent()).toBe("ERG on en 3 s…");
    expect(await erg.evaluate((element) => getComputedStyle(element).opacity)).toBe("1");
    await close();
  });

  it("draws the switch's track and knob by its state", async () => {
    for (const [state, track, knob] of [
      ["riding", "accent", "onAccent"],
      ["erg-off", "border", "text"],
    ] as const) {
      const { page, stacked, close } = await open(state);
      const colour = (part: string) =>
        stacked
          .locator(`[data-part=${part}]`)
          .evaluate((element) => getComputedStyle(element).backgroundColor);
      expect(await colour("track")).toBe(await token(page, track));
      expect(await colour("knob")).toBe(await token(page, knob));
      await close();
    }
  });

  it("dims disabled controls and shows the intensity figure", async () => {
    const { stacked, close } = await open("erg-off");
    const opacity = await stacked
      .getByRole("button", { name: "Intensidad −5 %" })
      .evaluate((element) => getComputedStyle(element).opacity);
    expect(opacity).toBe("0.35");
    const figure = stacked.getByRole("status", { name: "Intensidad 100 %" });
    expect(await figure.getAttribute("aria-live")).toBe("polite");
    expect(await figure.textContent()).toBe("100\u00a0%Intensidad");
    await close();
  });

  it("sends an enabled control's intent and nothing for a disabled one", async () => {
    const opened = await open("riding");
    // Disabled, so inert: a forced click still reaches it.
    await opened.stacked.getByRole("button", { name: "Retroceder" }).click({ force: true });
    await opened.stacked.getByRole("button", { name: "Intensidad +5 %" }).click();
    await opened.stacked.getByRole("switch", { name: "ERG" }).click();
    await opened.stacked.getByRole("button", { name: "Pausar" }).click();
    expect(await opened.intents()).toEqual([
      { kind: "adjustIntensity", deltaPercent: 5 },
      { kind: "requestErgOff" },
      { kind: "manualPause" },
    ]);
    await opened.close();
  });

  it.each([
    ["seek-back", "Ir a 0:10", "danger"],
    ["seek-forward", "Ir a 2:00", "accent"],
  ])("draws the %s confirmation in its colour", async (state, name, colour) => {
    const { page, stacked, close } = await open(state);
    const expected = await token(page, colour);
    const style = await stacked
      .getByRole("button", { name })
      .evaluate((element) => [
        getComputedStyle(element).color,
        getComputedStyle(element).borderTopColor,
      ]);
    expect(style).toEqual([expected, expected]);
    await close();
  });

  it.each([
    [703, "true"],
    [768, "false"],
  ])("the inline dock at width %i is narrow: %s", async (width, narrow) => {
    const { inline, stacked, close } = await open("riding", width);
    expect(await inline.locator(".v-control-dock").getAttribute("data-narrow")).toBe(narrow);
    expect(await stacked.locator(".v-control-dock").getAttribute("data-narrow")).toBe("false");
    const back = await inline
      .getByRole("button", { name: "Retroceder" })
      .evaluate((element) => element.getBoundingClientRect().width);
    expect(back).toBe(narrow === "true" ? 50 : 60);
    await close();
  });

  it("lays the shelf out in ending with its subtitle and a danger discard", async () => {
    const { page, shelf, close } = await open("ending");
    expect(await shelf.getByRole("heading").textContent()).toBe("¿Terminar la rodada?");
    expect(await controls(shelf)).toEqual(["Continuar", "Guardar antes de tiempo*", "Descartar"]);
    const discard = await shelf
      .getByRole("button", { name: "Descartar" })
      .evaluate((element) => [getComputedStyle(element).color, element.style.borderTopWidth]);
    expect(discard).toEqual([await token(page, "danger"), "1.5px"]);
    await close();
  });

  it("speaks English", async () => {
    const { stacked, close } = await open("confirm-resume", 1280, "en");
    expect(await controls(stacked)).toEqual(["End", "Confirm resume · 100 W"]);
    await close();
  });
});

describe("seeking on the profile strip", () => {
  it("previews while dragging, once per tick, and waits for the dock on release", async () => {
    const opened = await open("riding");
    const { page, strip, stacked } = opened;
    const slider = strip.getByRole("slider");
    const layer = strip.locator("[data-part=drag-layer]");
    const box = (await layer.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.25, y);
    await page.mouse.down();
    for (let k = 1; k <= 20; k++) await page.mouse.move(box.x + box.width * (0.25 + k * 0.005), y);
    // Captured moves beyond the strip still count, clamped to its end.
    await page.mouse.move(box.x + box.width + 200, y);
    await page.mouse.up();
    await page.mouse.move(box.x + box.width * 0.1, y);

    const intents = (await opened.intents()) as { kind: string; tick: number }[];
    expect(intents.every((intent) => intent.kind === "previewSeek")).toBe(true);
    const ticks = intents.map((intent) => intent.tick);
    expect(ticks[0]).toBe(45);
    expect(ticks.at(-1)).toBe(179);
    expect(ticks.every((tick) => tick % 5 === 0 || tick === 179)).toBe(true);
    expect(ticks.every((tick, index) => index === 0 || tick !== ticks[index - 1])).toBe(true);
    expect(ticks).toContain(60);

    expect(await slider.getAttribute("aria-valuenow")).toBe("179");
    expect(await slider.getAttribute("aria-valuetext")).toBe("2:59");
    const cursor = strip.locator("[data-part=seek-cursor]");
    expect(await cursor.getAttribute("fill")).toBe("var(--v-accent)");
    expect(
      Number(await strip.locator("[data-part=seek-band]").getAttribute("width")),
    ).toBeGreaterThan(0);

    await stacked.getByRole("button", { name: "Ir a 2:59" }).click();
    expect((await opened.intents()).at(-1)).toEqual({ kind: "seekTo", tick: 179 });
    await opened.close();
  });

  it("snaps a drag onto a nearby step start", async () => {
    const opened = await open("riding");
    const layer = opened.strip.locator("[data-part=drag-layer]");
    const box = (await layer.boundingBox())!;
    // 3 pixels before the step starting at 60 s, whose nearest 5-second step is 60 too; 4
    // pixels after 120 s rounds to 120 through the start rather than to 125.
    await opened.page.mouse.click(box.x + (box.width * 62) / 180, box.y + 5);
    await opened.page.mouse.click(box.x + (box.width * 120) / 180 + 4, box.y + 5);
    expect(await opened.intents()).toEqual([
      { kind: "previewSeek", tick: 60 },
      { kind: "previewSeek", tick: 120 },
    ]);
    await opened.close();
  });

  it("steps by 30 seconds from the keyboard and cancels from the dock", async () => {
    const opened = await open("riding");
    const slider = opened.strip.getByRole("slider");
    await slider.focus();
    await opened.page.keyboard.press("ArrowRight");
    await opened.page.keyboard.press("ArrowRight");
    await opened.page.keyboard.press("ArrowLeft");
    await opened.page.keyboard.press("ArrowDown");
    await opened.page.keyboard.press("ArrowDown");
    expect(await opened.intents()).toEqual([
      { kind: "previewSeek", tick: 30 },
      { kind: "previewSeek", tick: 60 },
      { kind: "previewSeek", tick: 30 },
      { kind: "previewSeek", tick: 0 },
      { kind: "previewSeek", tick: 0 },
    ]);
    await opened.page.keyboard.press("ArrowUp");
    await opened.stacked.getByRole("button", { name: "Cancelar" }).click();
    expect((await opened.intents()).slice(-2)).toEqual([
      { kind: "previewSeek", tick: 30 },
      { kind: "previewSeek", tick: null },
    ]);
    expect(await slider.getAttribute("aria-valuenow")).toBe("0");
    expect(await opened.strip.locator("[data-part=seek-cursor]").count()).toBe(0);
    await opened.close();
  });

  it("is a named adjustable element with the hint while seekable", async () => {
    const { strip, close } = await open("seek-back");
    const slider = strip.getByRole("slider", { name: "Transcurrido 0:40, Restante 2:20" });
    expect(await slider.getAttribute("aria-valuemin")).toBe("0");
    expect(await slider.getAttribute("aria-valuemax")).toBe("179");
    expect(await slider.getAttribute("aria-valuenow")).toBe("10");
    const hint = await slider.evaluate(
      (element) => document.getElementById(element.getAttribute("aria-describedby")!)?.textContent,
    );
    expect(hint).toBe("Desliza sobre el perfil para ir a otro punto de la rodada");
    expect(await strip.locator("[data-part=seek-cursor]").getAttribute("fill")).toBe(
      "var(--v-danger)",
    );
    await close();
  });

  it("is an image that ignores drags and keys while not seekable", async () => {
    const opened = await open("paused");
    expect(await opened.strip.getByRole("slider").count()).toBe(0);
    const image = opened.strip.getByRole("img", { name: /^Transcurrido 0:00, Restante 3:00$/ });
    await image.click();
    await opened.page.keyboard.press("ArrowRight");
    expect(await opened.strip.locator("[data-part=drag-layer]").count()).toBe(0);
    expect(await opened.intents()).toEqual([]);
    await opened.close();
  });

  it("draws the planned and ridden bars", async () => {
    const { strip, close } = await open("seek-forward");
    const bars = await strip
      .locator("[data-part=planned]")
      .evaluateAll((rects) =>
        rects.map((rect) => [Number(rect.getAttribute("height")), rect.getAttribute("opacity")]),
      );
    expect(bars).toHaveLength(90);
    // 40 s ridden: the first 20 two-second buckets lie before the cursor.
    expect(bars.filter(([, opacity]) => opacity === "0.4")).toHaveLength(20);
    expect(bars[0]![0]).toBeCloseTo(36);
    expect(await strip.locator("[data-part=actual]").count()).toBe(20);
    const line = await strip.locator("[data-part=ftp-line]").getAttribute("y1");
    expect(Number(line)).toBeCloseTo(0);
    const label = strip.locator("[data-part=ftp-label]");
    expect(await label.textContent()).toBe("FTP");
    expect(await label.evaluate((element) => getComputedStyle(element).fontSize)).toBe("11px");
    await close();
  });
});

describe("focus and looks", () => {
  it("shows where the keyboard focus is", async () => {
    const { page, stacked, close } = await open("riding");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    const focused = page.locator(":focus");
    expect(await focused.getAttribute("aria-label")).toBe("Intensidad −5 %");
    expect(await stacked.locator(":focus").count()).toBe(1);
    const outline = await focused.evaluate((element) => getComputedStyle(element).outlineStyle);
    expect(outline).toBe("solid");
    await close();
  });

  it("takes a screenshot of each form", async () => {
    await mkdir(ARTIFACTS, { recursive: true });
    for (const [state, width] of [
      ["seek-back", 1280],
      ["erg-on-countdown", 703],
      ["ending", 1280],
    ] as const) {
      const { page, close } = await open(state, width);
      await page.screenshot({
        path: join(ARTIFACTS, `dock-${state}-${width}.png`),
        fullPage: true,
      });
      await close();
    }
  });
});
