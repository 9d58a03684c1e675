// The ride screen in Chromium under the app's content-security policy, inside the navigation
// shell, over a recorded ride controller and rides in each state (tests/browser/ride-page):
// both layouts at their width boundary, the terminal views, Escape and the console keys, and
// a direct load of the route with nothing active.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { STRINGS } from "../../app/strings";
import type { ServedBundle } from "./support/bundle-server";
import { openTestPage, type TestPage } from "./support/test-page";

const PAGE = fileURLToPath(new URL("./ride-page/", import.meta.url));
const ARTIFACTS = fileURLToPath(new URL("../../build/ride/", import.meta.url));
const es = STRINGS["es-MX"];
const VERSION = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";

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
  close(): Promise<void>;
}

async function open(path: string, viewport = { width: 1280, height: 800 }): Promise<Opened> {
  const context = await browser.newContext({ viewport });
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
  await page.goto(`${served.origin}${path}`);
  await page.locator(".ride-screen").waitFor();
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

const rideAt = (state: string, extra = "") => `/ride?versionId=${VERSION}&state=${state}${extra}`;
const intents = (page: Page) =>
  page.evaluate(() => (window as unknown as { __ride: { intents: unknown[] } }).__ride.intents);

describe("ride screen layouts", () => {
  it.each([
    [599, "compact"],
    [600, "console"],
  ])("a window %i wide shows the %s layout", async (width, layout) => {
    const { page, close } = await open(rideAt("riding"), { width, height: 800 });
    await expect
      .poll(() => page.locator("[data-layout]").first().getAttribute("data-layout"))
      .toBe(layout);
    expect(await page.locator(".ride-console").count()).toBe(layout === "console" ? 1 : 0);
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, `ride-${layout}.png`) });
    await close();
  });

  it("switches layout when the window is resized mid-ride and keeps the attach", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 900, height: 800 });
    await page.locator(".ride-console").waitFor();
    await page.setViewportSize({ width: 500, height: 800 });
    await page.locator('[data-layout="compact"]').waitFor();
    const starts = await page.evaluate(
      () => (window as unknown as { __ride: { starts: string[] } }).__ride.starts,
    );
    expect(starts).toEqual([VERSION]);
    await close();
  });

  it.each([
    [724, 94],
    [725, 131],
  ])("a console %i high draws a profile %i high", async (height, plot) => {
    const { page, close } = await open(rideAt("riding"), { width: 1000, height });
    const svg = page.locator(".ride-profile svg").first();
    await svg.waitFor();
    expect(Number(await svg.getAttribute("height"))).toBe(plot);
    await close();
  });
});

describe("terminal views", () => {
  it.each([
    ["nothing active", "/ride", es.cockpit.states["no-workout"], []],
    [
      "an unknown workout",
      "/ride?versionId=01940000-0000-7000-8000-00000000000f",
      es.cockpit.states["not-found"],
      [],
    ],
    ["an id that is not one", "/ride?versionId=..%2F..%2Fx", es.cockpit.states["not-found"], []],
    ["a finalized ride", rideAt("finalized"), es.cockpit.closing, []],
    [
      "sealed results",
      rideAt("finalized", "&persistence=sealed"),
      es.cockpit.resultsFailed,
      [es.cockpit.retryResults],
    ],
  ])("%s", async (_name, path, message, firstButtons) => {
    const { page, close } = await open(path, { width: 800, height: 700 });
    const terminal = page.getByTestId("ride-terminal");
    await terminal.waitFor();
    await expect.poll(() => terminal.getByRole("status").first().textContent()).toBe(message);
    const buttons = await terminal.getByRole("button").allTextContents();
    expect(buttons).toEqual([...firstButtons, es.cockpit.chooseWorkout]);
    await close();
  });

  it("while saving shows only the spinner and the saving text", async () => {
    const { page, close } = await open(rideAt("finalized"), { width: 500, height: 700 });
    await page.evaluate(() =>
      (window as unknown as { __ride: { setRideStatus(s: object): void } }).__ride.setRideStatus({
        persistence: "saving",
      }),
    );
    const terminal = page.getByTestId("ride-terminal");
    await expect.poll(() => terminal.getByRole("status").textContent()).toBe(es.cockpit.saving);
    expect(await terminal.getByRole("progressbar").count()).toBe(1);
    expect(await terminal.getByRole("button").count()).toBe(0);
    const spins = await page
      .locator(".ride-spinner")
      .evaluate((e) => getComputedStyle(e).animationName);
    expect(spins).toBe("ride-spin");
    await close();
  });

  it("opens the library from the terminal view", async () => {
    const { page, close } = await open("/ride", { width: 500, height: 700 });
    await page.getByRole("button", { name: es.cockpit.chooseWorkout }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/library");
    await close();
  });

  it("opens the results once when the ride is finalized", async () => {
    const { page, close } = await open(rideAt("ending"), { width: 800, height: 700 });
    await page.evaluate(() => {
      const ride = (window as unknown as { __ride: { setRideStatus(s: object): void } }).__ride;
      ride.setRideStatus({ persistence: "saving" });
      ride.setRideStatus({ persistence: "finalized", rideId: "ride-7" });
      ride.setRideStatus({ busy: true });
    });
    await expect
      .poll(() => page.evaluate(() => location.pathname + location.search))
      .toBe("/results/ride-7?from=cockpit");
    const stateNow = () =>
      page.evaluate(() =>
        JSON.stringify(
          (
            window as unknown as { __ride: { navigator: { getState(): unknown } } }
          ).__ride.navigator.getState(),
        ),
      );
    const before = await stateNow();
    await page.evaluate(() => {
      const ride = (window as unknown as { __ride: { setRideStatus(s: object): void } }).__ride;
      ride.setRideStatus({ busy: false });
      ride.setRideStatus({ busy: true });
    });
    await page.waitForTimeout(100);
    expect(await stateNow()).toBe(before);
    await close();
  });

  it("shows the attach failure when the host has no ride controller", async () => {
    const { page, close } = await open(rideAt("preflight", "&controller=none"), {
      width: 500,
      height: 800,
    });
    await expect
      .poll(() => page.getByTestId("ride-band").textContent())
      .toContain(es.cockpit.failures.preflight);
    await close();
  });
});

describe("keys", () => {
  it.each([
    [745, false],
    [746, true],
  ])("a console %i high shows the key hints: %s", async (height, shown) => {
    const { page, close } = await open(rideAt("riding"), { width: 1000, height });
    const keys = page.locator(".ride-keys");
    await keys.waitFor({ state: "attached" });
    expect(await keys.isVisible()).toBe(shown);
    expect(await keys.textContent()).toBe(`Espacio ${es.cockpit.controls.pause}  −+ Intensidad`);
    await close();
  });

  it("Escape during a ride asks to end it, once per press", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 500, height: 800 });
    await page.getByTestId("ride-band").waitFor();
    await page.keyboard.press("Escape");
    expect(await intents(page)).toEqual([{ kind: "requestEnd" }]);
    await close();
  });

  it("Escape with nothing active sends nothing", async () => {
    const { page, close } = await open("/ride", { width: 800, height: 700 });
    await page.getByTestId("ride-terminal").waitFor();
    await page.keyboard.press("Escape");
    expect(await intents(page)).toEqual([]);
    await close();
  });

  it("the console maps Space and the intensity keys, and ignores repeats and modifiers", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 1000, height: 800 });
    await page.locator(".ride-console").waitFor();
    await page.locator("body").click({ position: { x: 2, y: 2 } });
    await page.keyboard.press("Equal");
    await page.keyboard.press("Control+Equal");
    await page.keyboard.down("Space");
    await page.keyboard.down("Space");
    await page.keyboard.up("Space");
    const kinds = ((await intents(page)) as { kind: string }[]).map((i) => i.kind);
    expect(kinds).toEqual(["adjustIntensity", "manualPause"]);
    await close();
  });

  it("Space on a focused dock button presses it once with no key intent", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 1000, height: 800 });
    const pause = page
      .locator(".ride-controls")
      .getByRole("button", { name: es.cockpit.controls.pause });
    await pause.focus();
    await page.keyboard.press("Space");
    const kinds = ((await intents(page)) as { kind: string }[]).map((i) => i.kind);
    expect(kinds).toEqual(["manualPause"]);
    await close();
  });
});

describe("which workout", () => {
  it.each([
    ["no parameter", "/ride?state=riding"],
    [
      "another workout's parameter",
      "/ride?state=riding&versionId=01940000-0000-7000-8000-00000000000f",
    ],
  ])("a return mid-ride with %s rides the engine's workout", async (_name, path) => {
    const { page, close } = await open(path, { width: 1000, height: 800 });
    await page.locator(".ride-console").waitFor();
    await expect
      .poll(() =>
        page.evaluate(() => (window as unknown as { __ride: { starts: string[] } }).__ride.starts),
      )
      .toEqual([VERSION]);
    expect(await page.locator(".ride-title h1").textContent()).toBe("Subida de prueba");
    await close();
  });
});

describe("seams", () => {
  it.each([
    ["a clean store shows the ride-start page", "/ride?start=1", true],
    ["a store that is not clean shows the terminal view", "/ride?start=1&dirty=1", false],
  ])("%s", async (_name, path, start) => {
    const { page, close } = await open(path, { width: 800, height: 700 });
    await page.locator('[data-testid="ride-start"], [data-testid="ride-terminal"]').waitFor();
    expect(await page.getByTestId("ride-start").count()).toBe(start ? 1 : 0);
    if (!start)
      expect(await page.getByTestId("ride-terminal").getByRole("status").textContent()).toBe(
        es.cockpit.states["no-workout"],
      );
    await page.keyboard.press("Escape");
    expect(await intents(page)).toEqual([]);
    await close();
  });

  it("hands the voice coach the workout's summary", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 800, height: 700 });
    await expect
      .poll(() =>
        page.evaluate(
          () => (window as unknown as { __ride: { summaries: unknown[] } }).__ride.summaries,
        ),
      )
      .toEqual([{ name: "Subida de prueba", description: "Tres minutos" }]);
    await close();
  });
});

describe("compact cockpit details", () => {
  it("goes short when its scroll area is under 580 high", async () => {
    const probe = await open(rideAt("riding"), { width: 500, height: 800 });
    const scroll = probe.page.getByTestId("ride-scroll");
    const chrome = 800 - (await scroll.evaluate((e) => e.getBoundingClientRect().height));
    await probe.close();
    for (const [height, short] of [
      [579, "true"],
      [580, "false"],
    ] as const) {
      const { page, close } = await open(rideAt("riding"), {
        width: 500,
        height: height + chrome,
      });
      const area = page.getByTestId("ride-scroll");
      expect(await area.evaluate((e) => e.getBoundingClientRect().height)).toBe(height);
      await expect
        .poll(() => page.locator('[data-layout="compact"]').getAttribute("data-short"))
        .toBe(short);
      await close();
    }
  });

  it("shows no trace without a trainer, and the console says so too", async () => {
    const compact = await open(rideAt("riding-trainerless"), { width: 500, height: 800 });
    await expect
      .poll(() => compact.page.getByTestId("no-power").textContent())
      .toBe(es.cockpit.noPowerRecorded);
    expect(await compact.page.getByRole("img", { name: es.cockpit.traceLabel }).count()).toBe(0);
    await compact.close();
    const wide = await open(rideAt("riding-trainerless"), { width: 1000, height: 800 });
    await expect
      .poll(() => wide.page.getByTestId("ride-status").textContent())
      .toContain(es.cockpit.noPowerRecorded);
    await wide.close();
  });

  it("turns the band into the transition warning near the next interval", async () => {
    const { page, close } = await open(rideAt("riding"), { width: 500, height: 800 });
    const band = page.getByTestId("ride-band");
    await expect.poll(() => band.getAttribute("data-kind")).toBe("fresh");
    await page.evaluate(() =>
      (window as unknown as { __ride: { pedal(at: number, s: number): void } }).__ride.pedal(
        1000,
        52,
      ),
    );
    await expect.poll(() => band.getAttribute("data-kind")).toBe("transition");
    const text = (await band.textContent()) ?? "";
    expect(text).toMatch(/^En \d+ s/);
    // The next interval is a ramp that starts at the same target: no change, no arrow.
    expect(text).toContain(`100\u00a0W · ${es.cockpit.noChange}`);
    expect(await band.locator("[data-icon]").count()).toBe(0);
    expect(await page.getByTestId("ride-figure").evaluate((e) => e.style.color)).toContain(
      "accent",
    );
    await close();
  });

  it("colours a backward seek as danger and warns of the erase", async () => {
    const { page, close } = await open(rideAt("seek-back"), { width: 500, height: 800 });
    const band = page.getByTestId("ride-band");
    await expect.poll(() => band.getAttribute("data-kind")).toBe("alert");
    expect(await band.textContent()).toContain(es.cockpit.seekBackNote("0:10"));
    const figure = page.getByTestId("ride-figure");
    expect(await figure.textContent()).toBe("0:10");
    expect(await figure.evaluate((e) => e.style.color)).toContain("danger");
    await close();
  });
});
