// The theme, fonts and shared components in Chromium, served under the app's
// content-security policy: a gallery page of every component in both scopes and locales.
import { mkdir } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_ICON_NAMES } from "../../app/components/icons/icon-glyphs";
import { FONT_FACES, ICON_FONT_FAMILY } from "../../app/theme/fonts";
import type { ServedBundle } from "./support/bundle-server";
import { openTestPage, type TestPage } from "./support/test-page";

const GALLERY = fileURLToPath(new URL("./gallery/", import.meta.url));
const ARTIFACTS = fileURLToPath(new URL("../../build/gallery/", import.meta.url));

let testPage: TestPage;
let served: ServedBundle;
let browser: Browser;

beforeAll(async () => {
  testPage = await openTestPage(GALLERY);
  ({ served, browser } = testPage);
}, 120_000);

afterAll(async () => {
  await testPage?.close();
});

interface Opened {
  page: Page;
  problems: string[];
  close(): Promise<void>;
}

async function open(
  query = "",
  viewport = { width: 1280, height: 900 },
  reducedMotion: "reduce" | "no-preference" = "no-preference",
): Promise<Opened> {
  const context = await browser.newContext({ viewport, reducedMotion });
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
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  await page.goto(`${served.origin}/${query}`);
  await page.waitForFunction(() => "__fonts" in window);
  await page.getByTestId("icons").waitFor();
  const violations = async () =>
    page.evaluate(() => (window as unknown as { __violations?: string[] }).__violations ?? []);
  return {
    page,
    problems,
    close: async () => {
      expect(await violations()).toEqual([]);
      expect(problems).toEqual([]);
      await context.close();
    },
  };
}

describe("fonts under the content-security policy", () => {
  it("every face loads from the app, with its real weight", async () => {
    const { page, close } = await open();
    expect(await page.evaluate(() => (window as unknown as { __fonts: string }).__fonts)).toBe(
      "loaded",
    );
    const faces = await page.evaluate(() =>
      [...document.fonts]
        .map((face) => ({
          family: face.family.replace(/"/g, ""),
          weight: face.weight,
          status: face.status,
        }))
        .sort((a, b) => (a.family < b.family ? -1 : 1)),
    );
    expect(faces).toEqual(
      [...FONT_FACES]
        .sort((a, b) => (a.family < b.family ? -1 : 1))
        .map((face) => ({
          family: face.family,
          weight: String(face.weight),
          status: "loaded",
        })),
    );
    const fontRequests = served.requests.filter((path) => path.startsWith("/fonts/"));
    for (const face of FONT_FACES) expect(fontRequests).toContain(face.url);
    await close();
  });

  it.each(
    FONT_FACES.filter((face) => face.family !== ICON_FONT_FAMILY).map((face) => [
      face.family,
      face.weight,
    ]),
  )("%s draws text in its own face, not a fallback", async (family, weight) => {
    const { page, close } = await open();
    const widths = await page.evaluate(
      ({ family, weight }) => {
        const context = document.createElement("canvas").getContext("2d")!;
        const measure = (font: string) => {
          context.font = font;
          return context.measureText("Velandro rodada 0123 Wg").width;
        };
        return {
          overSerif: measure(`${weight} 20px "${family}", serif`),
          overMono: measure(`${weight} 20px "${family}", monospace`),
          serif: measure(`${weight} 20px serif`),
          mono: measure(`${weight} 20px monospace`),
          check: document.fonts.check(`${weight} 20px "${family}"`),
        };
      },
      { family, weight },
    );
    // The same whatever the fallback, and unlike either fallback.
    expect(widths.overSerif).toBeCloseTo(widths.overMono, 3);
    expect(Math.abs(widths.overSerif - widths.serif)).toBeGreaterThan(1);
    expect(Math.abs(widths.overMono - widths.mono)).toBeGreaterThan(1);
    expect(widths.check).toBe(true);
    await close();
  });

  it("a bold family is not emboldened again when the element asks for bold", async () => {
    const { page, close } = await open();
    const synthesis = await page.evaluate(() => {
      const heading = document.querySelector(".ride-title h1")!;
      const style = getComputedStyle(heading);
      return { family: style.fontFamily, weight: style.fontWeight };
    });
    // h1 is bold (700) and its family holds exactly weight 700.
    expect(synthesis).toEqual({ family: "Lexend_700Bold", weight: "700" });
    await close();
  });
});

/** Dark pixels of an element's picture, or of its middle fifth only. */
async function inkOf(page: Page, selector: string, middleOnly = false): Promise<number> {
  const shot = await page.locator(selector).screenshot({ omitBackground: false });
  return page.evaluate(
    async ({ data, middleOnly }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(image, 0, 0);
      const [x, y, w, h] = middleOnly
        ? [image.width * 0.4, image.height * 0.4, image.width * 0.2, image.height * 0.2].map(
            Math.round,
          )
        : [0, 0, image.width, image.height];
      const pixels = context.getImageData(x!, y!, w!, h!).data;
      let ink = 0;
      // Pixels markedly darker than the light page background.
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i]! + pixels[i + 1]! + pixels[i + 2]! < 600) ink++;
      return ink;
    },
    { data: shot.toString("base64"), middleOnly },
  );
}

describe("icons", () => {
  it("every icon draws one glyph of the icon font, the size of a square", async () => {
    const { page, close } = await open();
    const glyphs = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("[data-testid=icons] [data-icon]")].map((icon) => {
        const range = document.createRange();
        range.selectNodeContents(icon);
        const box = range.getBoundingClientRect();
        return {
          name: icon.dataset.icon,
          characters: [...(icon.textContent ?? "")].length,
          width: Math.round(box.width),
          hidden: icon.getAttribute("aria-hidden"),
        };
      }),
    );
    expect(glyphs).toEqual(
      APP_ICON_NAMES.map((name) => ({ name, characters: 1, width: 22, hidden: "true" })),
    );
    for (const name of APP_ICON_NAMES) {
      expect(await inkOf(page, `[data-testid=icons] [data-icon=${name}]`), name).toBeGreaterThan(
        10,
      );
    }
    await close();
  });

  it("favorite is drawn filled, saveStar as an outline of the same star", async () => {
    const { page, close } = await open();
    const stars = "[data-testid=stars] [data-icon=";
    // Both draw a star; only the filled one has ink in its middle.
    expect(await inkOf(page, `${stars}favorite]`)).toBeGreaterThan(500);
    expect(await inkOf(page, `${stars}saveStar]`)).toBeGreaterThan(500);
    const middle = 19 * 19;
    expect(await inkOf(page, `${stars}favorite]`, true)).toBeGreaterThan(middle * 0.9);
    expect(await inkOf(page, `${stars}saveStar]`, true)).toBeLessThan(middle * 0.1);
    expect(
      await page.evaluate(
        () =>
          getComputedStyle(document.querySelector("[data-testid=icons] [data-icon=favorite]")!)
            .fontVariationSettings,
      ),
    ).toBe('"FILL" 1');
    await close();
  });
});

describe("components' roles and names", () => {
  it.each([
    ["es-MX", "", { done: "Listo (counted)", retry: "Reintentar", cancel: "Cancelar" }],
    ["en", "?locale=en", { done: "Done (counted)", retry: "Try again", cancel: "Cancel" }],
  ])("in %s", async (_locale, query, names) => {
    const { page, close } = await open(query);
    const button = (name: string) => page.getByRole("button", { name, exact: true });
    await expect.poll(() => button(names.done).count()).toBe(1);
    expect(
      await button(names.done).evaluate((element) => [
        element.tagName,
        element.getAttribute("type"),
      ]),
    ).toEqual(["BUTTON", "button"]);
    // The round icon button and the list rows are named by their labels.
    expect(await page.getByRole("button", { name: names.retry, exact: true }).count()).toBe(2);
    expect(await page.getByRole("heading", { level: 2 }).count()).toBeGreaterThan(0);
    // A disabled button is announced as such and ignores both click and Enter.
    const disabled = button(`${names.cancel} (disabled)`);
    expect(await disabled.getAttribute("aria-disabled")).toBe("true");
    // Forced: the driver itself refuses to click an element announced as disabled.
    await disabled.click({ force: true });
    await disabled.focus();
    await page.keyboard.press("Enter");
    expect(await page.getByTestId("presses").textContent()).toBe("0");
    await button(names.done).click();
    expect(await page.getByTestId("presses").textContent()).toBe("1");
    // A stat figure is one element: "label: spoken value".
    const spoken = _locale === "en" ? "Avg HR: no data" : "FC media: sin dato";
    expect(await page.getByRole("group", { name: spoken }).count()).toBe(1);
    // The choice that is on is a pressed toggle.
    expect(await page.locator("button[aria-pressed=true]").count()).toBeGreaterThanOrEqual(2);
    expect(
      await page
        .getByRole("img", { name: _locale === "en" ? "Before you start" : "Antes de empezar" })
        .count(),
    ).toBe(1);
    // Fields are named by their labels; list rows by their texts.
    expect(await page.getByRole("textbox", { name: "FTP", exact: true }).count()).toBe(1);
    const search = _locale === "en" ? "Search" : "Buscar";
    expect(await page.getByRole("textbox", { name: search, exact: true }).count()).toBe(1);
    const row = _locale === "en" ? /^History Loading ride/ : /^Historial Cargando rodada/;
    expect(await page.getByRole("button", { name: row }).count()).toBe(1);
    // Pictures are never announced.
    expect(await page.locator("svg[data-art]:not([aria-hidden=true])").count()).toBe(0);
    await close();
  });

  it("a hint is the accessible description; a press can announce through the live region", async () => {
    const { page, close } = await open("?locale=en");
    const history = page.getByRole("button", { name: "History", exact: true });
    const description = await history.evaluate((element) =>
      (element.getAttribute("aria-describedby") ?? "")
        .split(" ")
        .map((id) => document.getElementById(id)?.textContent)
        .join(" "),
    );
    expect(description).toBe("Ctrl+4");
    const region = page.locator("[role=status][aria-live=polite]");
    expect(await region.textContent()).toBe("");
    await history.click();
    await expect.poll(() => region.textContent()).toBe("Loading ride…");
    await close();
  });

  it.each([
    [1100, 900],
    [420, 900],
  ])("one-line texts fit their boxes in a window %s wide", async (width, height) => {
    const { page, close } = await open("", { width, height });
    const overflowing = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".v-one-line")]
        .filter((element) => element.scrollWidth > element.clientWidth + 1)
        .map((element) => element.textContent),
    );
    // Half choices stop shrinking at 85 %; the product name shrinks as far as it must.
    const names = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".v-one-line")]
        .filter((element) => element.textContent === "Velandro")
        .map((element) => parseFloat(element.style.fontSize || "32")),
    );
    expect(names).toHaveLength(2);
    if (width < 500) expect(Math.min(...names)).toBeLessThan(32);
    else expect(overflowing).toEqual([]);
    const halves = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("button .v-one-line")].map((element) =>
        parseFloat(element.style.fontSize || "14"),
      ),
    );
    expect(Math.min(...halves)).toBeGreaterThanOrEqual(14 * 0.85 - 0.01);
    await close();
  });

  it("a segment press selects its index", async () => {
    const { page, close } = await open("?locale=en");
    const library = page.getByRole("button", { name: "Library", exact: true });
    expect(await library.getAttribute("aria-pressed")).toBe("false");
    await library.click();
    expect(await library.getAttribute("aria-pressed")).toBe("true");
    await close();
  });
});

describe("style sheets", () => {
  it("keyboard focus shows the outline; a tab's outline is the accent", async () => {
    const { page, close } = await open();
    await page.keyboard.press("Tab");
    const first = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement!);
      return [
        document.activeElement!.tagName,
        style.outlineStyle,
        style.outlineWidth,
        style.outlineColor,
        style.outlineOffset,
      ];
    });
    expect(first).toEqual(["BUTTON", "solid", "3px", "rgb(10, 120, 151)", "3px"]);
    await page.getByRole("tab").focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    const tab = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement!);
      return [document.activeElement!.getAttribute("role"), style.outlineColor];
    });
    expect(tab).toEqual(["tab", "rgb(228, 245, 106)"]);
    await close();
  });

  it("controls show the pointer unless disabled, and their text cannot be selected", async () => {
    const { page, close } = await open("?locale=en");
    const looks = await page.evaluate(() =>
      [
        "button[aria-label='Done (counted)']",
        "button[aria-label='Cancel (disabled)']",
        "a[role=tab]",
        ".v-text",
      ].map((selector) => {
        const style = getComputedStyle(document.querySelector(selector)!);
        return [style.cursor, style.userSelect];
      }),
    );
    expect(looks).toEqual([
      ["pointer", "none"],
      ["default", "none"],
      ["pointer", "none"],
      ["auto", "auto"],
    ]);
    await close();
  });

  it("the sign-in art carries the dawn overlay over its whole box, not taking pointer events", async () => {
    const { page, close } = await open();
    const overlay = await page.evaluate(() => {
      const art = document.getElementById("velandro-dawn")!;
      const style = getComputedStyle(art, "::after");
      const box = art.getBoundingClientRect();
      return {
        position: style.position,
        inset: [style.top, style.left, style.width, style.height].map((v) =>
          Math.round(parseFloat(v)),
        ),
        box: [0, 0, Math.round(box.width), Math.round(box.height)],
        pointerEvents: style.pointerEvents,
        background: style.backgroundImage,
      };
    });
    expect(overlay.position).toBe("absolute");
    expect(overlay.inset).toEqual(overlay.box);
    expect(overlay.pointerEvents).toBe("none");
    expect(overlay.background).toBe("linear-gradient(rgb(7, 55, 73) 0%, rgba(0, 0, 0, 0) 30%)");
    await close();
  });

  it("the page neither scrolls nor shows anything but the sheet's background", async () => {
    const { page, close } = await open();
    const frame = await page.evaluate(() =>
      ["html", "body", "#root"].map((selector) => {
        const style = getComputedStyle(document.querySelector(selector)!);
        return [style.backgroundColor, style.overflow, style.margin];
      }),
    );
    expect(frame).toEqual(Array(3).fill(["rgb(240, 246, 245)", "hidden", "0px"]));
    await close();
  });

  it.each([
    [745, "none"],
    [746, "flex"],
  ])("a window %s high: the ride keys display %s", async (height, display) => {
    const { page, close } = await open("", { width: 1280, height });
    const ride = await page.evaluate(() => {
      const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
      const metric = style(".velandro-metric");
      return {
        keys: style(".ride-keys").display,
        metric: [metric.gap, metric.padding],
        consolePaddingTop: style(".ride-console").paddingTop,
        kbdMargins: [...document.querySelectorAll(".ride-keys kbd")].map(
          (kbd) => getComputedStyle(kbd).marginLeft,
        ),
        figure: style(".velandro-metric strong").fontFamily,
        live: style(".velandro-metric .live").color,
      };
    });
    const short = height <= 745;
    expect(ride).toEqual({
      keys: display,
      metric: short ? ["2px", "9px 14px"] : ["4px", ride.metric[1]],
      consolePaddingTop: short ? "6px" : "16px",
      // The second element child separates the pause hint from the intensity hint.
      kbdMargins: ["16px", "0px"],
      figure: "Lexend_800ExtraBold",
      live: "rgb(228, 245, 106)",
    });
    await close();
  });

  it.each([
    ["reduce", "0s", "1e-05s"],
    ["no-preference", "0.2s", "2s"],
  ] as const)(
    "reduced motion %s: transition %s, animation %s",
    async (motion, transition, animation) => {
      const { page, close } = await open("", undefined, motion);
      const timing = await page.evaluate(() => {
        const probe = document.createElement("div");
        probe.style.transition = "opacity 0.2s";
        probe.style.animation = "none 2s";
        document.body.append(probe);
        const style = getComputedStyle(probe);
        return [style.transitionDuration, style.animationDuration];
      });
      expect(timing).toEqual([transition, animation]);
      await close();
    },
  );

  it.each([
    ["", "rgb(11, 36, 51)"],
    ["?scope=ride", "rgb(255, 255, 255)"],
  ])(
    "scope %j sets the text colour, also in a portal outside the scope's element",
    async (query, color) => {
      const { page, close } = await open(query);
      const colors = await page.evaluate(() =>
        [".v-text", ".portal-text"].map(
          (selector) => getComputedStyle(document.querySelector(selector)!).color,
        ),
      );
      expect(colors).toEqual([color, color]);
      expect(
        await page.evaluate(() => document.querySelector(".portal-text")!.closest("#root")),
      ).toBeNull();
      await close();
    },
  );
});

describe("layout rules in the window", () => {
  it.each([
    [599, "compact"],
    [600, "wide"],
  ])("a window %s wide is %s", async (width, layout) => {
    const { page, close } = await open("", { width, height: 800 });
    expect(await page.getByTestId("layout").textContent()).toBe(layout);
    await close();
  });

  it.each([
    [355, "row"],
    [356, "column"],
  ])("an inline field in a window %s wide lays out as a %s", async (width, direction) => {
    const { page, close } = await open("", { width, height: 800 });
    const field = await page.evaluate(
      () => getComputedStyle(document.querySelector("[data-testid=field]")!).flexDirection,
    );
    expect(field).toBe(direction);
    await close();
  });

  it.each([
    [305, "true"],
    [306, "false"],
  ])("a stat grid %s wide stacks: %s", async (width, stacked) => {
    const { page, close } = await open();
    const grid = page.getByTestId("stat-grid");
    await grid.evaluate((element, w) => {
      element.style.width = `${w}px`;
    }, width);
    await expect.poll(() => grid.getAttribute("data-stacked")).toBe(stacked);
    await close();
  });
});

describe("review screenshots", () => {
  it.each([
    ["brisa", "es-MX", ""],
    ["brisa", "en", "?locale=en"],
    ["ride", "es-MX", "?scope=ride"],
    ["ride", "en", "?scope=ride&locale=en"],
  ])("gallery in %s, %s", async (scope, locale, query) => {
    const { page, close } = await open(query, { width: 1100, height: 4300 });
    await mkdir(ARTIFACTS, { recursive: true });
    const file = join(ARTIFACTS, `gallery-${scope}-${locale}.png`);
    await page.screenshot({ path: file });
    expect(existsSync(file)).toBe(true);
    await close();
  });
});
