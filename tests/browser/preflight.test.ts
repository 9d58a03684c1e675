// The pre-ride route in Chromium inside the real shell, over a fake host and controller
// (tests/browser/preflight-page): the route's states, each state of the checks, the device
// cards, the countdown modal, the hand-over, roles, names and the keyboard focus ring.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { STRINGS } from "../../app/strings";
import type { ServedBundle } from "./support/bundle-server";
import { openTestPage, type TestPage } from "./support/test-page";

const PAGE = fileURLToPath(new URL("./preflight-page/", import.meta.url));
const ARTIFACTS = fileURLToPath(new URL("../../build/preflight/", import.meta.url));
const VERSION = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
const texts = STRINGS["es-MX"].preflight;

let testPage: TestPage;
let served: ServedBundle;
let browser: Browser;

beforeAll(async () => {
  testPage = await openTestPage(PAGE, { pagesFallBackToIndex: true });
  ({ served, browser } = testPage);
  await mkdir(ARTIFACTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await testPage?.close();
});

interface Opened {
  readonly page: Page;
  close(): Promise<void>;
}

async function open(path: string, width = 1280, height = 900): Promise<Opened> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" && !message.text().includes("404"))
      problems.push(`console: ${message.text()}`);
  });
  await page.goto(`${served.origin}${path}`);
  await page.locator(".v-shell").waitFor();
  return {
    page,
    close: async () => {
      expect(problems).toEqual([]);
      await context.close();
    },
  };
}

/** Opens the checks of a mounted controller and sets its store to a named state. */
async function openIn(state: string, width = 1280): Promise<Opened> {
  const opened = await open(`/preflight/${VERSION}`, width);
  await opened.page.getByTestId("preflight-checks").waitFor();
  await opened.page.evaluate((name) => (window as never as Hooks).__preflight.show(name), state);
  return opened;
}

interface Hooks {
  __preflight: { calls: string[]; show(name: string): void; finishLoading(): void };
}

const calls = (page: Page) =>
  page.evaluate(() => [...(window as never as Hooks).__preflight.calls]);
const buttonTexts = async (page: Page) =>
  (await page.getByRole("button").allInnerTexts()).map((text) => text.trim()).filter(Boolean);

describe("route states", () => {
  it.each([
    ["a version id that does not parse", "/preflight/abc"],
    ["a version id that is not an id at all", "/preflight/%27%3B%20drop"],
    ["a version id of the wrong kind", "/preflight/0190a1b2-c3d4-4e5f-8a6b-7c8d9e0f1a2b"],
  ])("%s shows only the invalid row, whose button replaces the route", async (_name, path) => {
    const { page, close } = await open(path);
    await page.getByText(texts.reasons["invalid-version"]).waitFor();
    await expect(
      page.getByRole("heading", { name: texts.title, exact: true }).count(),
    ).resolves.toBeGreaterThan(0);
    await expect(
      page.getByRole("heading", { name: texts.checks.content, exact: true }).count(),
    ).resolves.toBe(1);
    await expect(page.locator("[data-testid^=check-]").count()).resolves.toBe(1);
    expect(await calls(page)).toEqual([]);
    await page.getByRole("button", { name: texts.actions["back-to-library"] }).click();
    await page.locator('[data-probe="library"]').waitFor({ state: "attached" });
    expect(await page.evaluate(() => location.pathname)).toBe("/library");
    await close();
  });

  it("waits while the catalog loads, then mounts a controller for the version", async () => {
    const { page, close } = await open(`/preflight/${VERSION}?loading=1`);
    await page.getByText(STRINGS["es-MX"].loading).waitFor();
    expect(await calls(page)).toEqual([]);
    await page.evaluate(() => (window as never as Hooks).__preflight.finishLoading());
    await page.getByTestId("preflight-checks").waitFor();
    const made = await calls(page);
    expect(made.slice(0, 2)).toEqual([`create ${VERSION}`, "mount"]);
    expect(made).toContain("refresh");
    expect(made).toContain("foreground");
    await close();
  });

  it("a controller that cannot be made shows the unavailable state", async () => {
    const { page, close } = await open(`/preflight/${VERSION}?fail=1`);
    await page.getByText(texts.sessionUnavailable).waitFor();
    await page.getByRole("button", { name: texts.actions["back-to-library"] }).click();
    await page.locator('[data-probe="library"]').waitFor({ state: "attached" });
    await close();
  });

  it("a new rider-store phase detaches the old controller and mounts a new one", async () => {
    const { page, close } = await openIn("connected");
    await page.evaluate(() =>
      (window as never as { __preflight: { setPhase(p: string): void } }).__preflight.setPhase(
        "other",
      ),
    );
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.startsWith("create")).length)
      .toBe(2);
    await expect.poll(async () => (await calls(page)).filter((c) => c === "mount").length).toBe(2);
    const log = await calls(page);
    expect(log.indexOf("detach")).toBeGreaterThan(-1);
    expect(log.indexOf("detach")).toBeLessThan(log.lastIndexOf("create " + VERSION));
    await page.getByTestId("preflight-checks").waitFor();
    await close();
  });

  it("leaving the route blurs and detaches the controller", async () => {
    const { page, close } = await openIn("connected");
    await page.evaluate(() =>
      (
        window as never as { __preflight: { navigator: { replace(h: string): void } } }
      ).__preflight.navigator.replace("/library"),
    );
    await page.locator('[data-probe="library"]').waitFor({ state: "attached" });
    await expect.poll(() => calls(page)).toContain("detach");
    const log = await calls(page);
    expect(log.indexOf("blur")).toBeGreaterThan(log.indexOf("foreground"));
    await close();
  });
});

describe("checks", () => {
  it("scanning: the scan is disabled and announced", async () => {
    const { page, close } = await openIn("scanning");
    await expect(page.getByRole("button", { name: texts.actions.scan }).isDisabled()).resolves.toBe(
      true,
    );
    const line = page.getByText(texts.scanning);
    await expect(line.getAttribute("aria-live")).resolves.toBe("polite");
    await close();
  });

  it("candidates: named apart, each connecting its own device", async () => {
    const { page, close } = await openIn("candidates");
    const trainer = page.getByTestId("check-trainer");
    await expect(
      trainer.getByRole("button", { name: texts.actions.scan }).isDisabled(),
    ).resolves.toBe(false);
    const list = trainer.getByRole("listitem");
    expect((await list.allInnerTexts()).map((t) => t.trim())).toEqual(["X", "X (3)", "X (2)"]);
    await trainer
      .getByRole("button", { name: texts.connectLabel.replace("{label}", "X (3)") })
      .click();
    await page
      .getByTestId("check-heart-rate")
      .getByRole("button", { name: texts.connectLabel.replace("{label}", "Strap") })
      .click();
    await page.getByRole("button", { name: texts.actions["ride-without-trainer"] }).click();
    const log = await calls(page);
    expect(log).toContain(
      `connect ${JSON.stringify({ id: "b", label: "X", role: "trainer", serviceUuids: [] })}`,
    );
    expect(log).toContain(
      `connect ${JSON.stringify({ id: "h", label: "Strap", role: "heart-rate", serviceUuids: [] })} "heart-rate"`,
    );
    expect(log).toContain('recover "ride-without-trainer" "trainer"');
    await close();
  });

  it("no candidates after a scan says so", async () => {
    const { page, close } = await openIn("no-candidates");
    await page.getByText(texts.noCandidates).waitFor();
    await close();
  });

  it("a remembered trainer is offered first and the scan turns secondary", async () => {
    const { page, close } = await openIn("remembered");
    await page
      .getByRole("button", { name: texts.connectLabel.replace("{label}", "KICKR") })
      .click();
    expect(await calls(page)).toContain('recover "connect" "trainer"');
    await close();
  });

  it.each([
    [
      "connecting",
      [texts.actions.scan, texts.connectLabel.replace("{label}", "X"), texts.actions["scan-hr"]],
    ],
    [
      "ble-off",
      [texts.actions.scan, texts.connectLabel.replace("{label}", "X"), texts.actions["scan-hr"]],
    ],
  ])("%s disables the Bluetooth buttons", async (state, names) => {
    const { page, close } = await openIn(state);
    for (const name of names) {
      await expect(page.getByRole("button", { name, exact: true }).isDisabled()).resolves.toBe(
        true,
      );
    }
    await close();
  });

  it("connected: change trainer only, the folded summary and the first target", async () => {
    const { page, close } = await openIn("connected");
    const trainer = page.getByTestId("check-trainer");
    expect(await buttonTexts(page.getByTestId("check-trainer") as never)).toEqual([
      texts.changeTrainer,
    ]);
    await trainer.getByRole("button", { name: texts.changeTrainer }).click();
    const summary = page.getByRole("button", { name: /verificaciones listas/ });
    await expect(page.getByTestId("check-ftp").count()).resolves.toBe(0);
    await summary.click();
    await page.getByTestId("check-ftp").waitFor();
    await page.getByTestId("first-target").getByText("Primer objetivo de 125 W al 100 %").waitFor();
    await page.getByRole("button", { name: texts.confirm }).click();
    const log = await calls(page);
    expect(log).toContain('recover "choose-another" "trainer"');
    expect(log).toContain("confirmTarget");
    await page.screenshot({ path: join(ARTIFACTS, "connected.png"), fullPage: true });
    await close();
  });

  it("blocked: exactly one primary recovery, and discarding asks first", async () => {
    const { page, close } = await openIn("blocked");
    await page.getByText(texts.notReady).waitFor();
    const tones = await page.evaluate(() =>
      [
        ...document.querySelectorAll(
          "[data-testid=check-ftp] button, [data-testid=check-storage] button",
        ),
      ].map((b) => getComputedStyle(b).backgroundImage !== "none"),
    );
    expect(tones).toEqual([true, false]);
    const recording = page.getByTestId("check-recording");
    await recording.getByText(texts.recordingEducation).waitFor();
    await recording.getByRole("button", { name: texts.actions["discard-recording"] }).click();
    await recording.getByText(texts.discardRecordingConfirm).waitFor();
    await recording.getByRole("button", { name: texts.cancel }).click();
    expect(await calls(page)).not.toContain('recover "discard-recording" "recording"');
    await recording.getByRole("button", { name: texts.actions["discard-recording"] }).click();
    await recording.getByRole("button", { name: texts.discardRecording, exact: true }).click();
    await page.getByTestId("check-ftp").getByRole("button").click();
    const log = await calls(page);
    expect(log).toContain('recover "discard-recording" "recording"');
    expect(log).toContain('recover "open-settings" "ftp"');
    await page.screenshot({ path: join(ARTIFACTS, "blocked.png"), fullPage: true });
    await close();
  });

  it("warnings sit in the attention group with the lost strap", async () => {
    const { page, close } = await openIn("warnings");
    const hr = page.getByTestId("check-heart-rate");
    await hr.getByText(texts.reasons["hr-lost"]).waitFor();
    await hr.getByRole("button", { name: texts.actions["skip-hr"] }).click();
    expect(await calls(page)).toContain('recover "skip-hr"');
    await close();
  });

  it.each([
    ["wide", 1280, "row"],
    ["compact", 599, "column"],
  ])("the %s layout places the device cards", async (_name, width, direction) => {
    const { page, close } = await openIn("blocked", width);
    const [trainer, ftp] = await Promise.all([
      page.getByTestId("check-trainer").boundingBox(),
      page.getByTestId("check-ftp").boundingBox(),
    ]);
    if (direction === "row") expect(trainer!.x).toBeGreaterThan(ftp!.x + ftp!.width);
    else expect(trainer!.y).toBeGreaterThan(ftp!.y);
    await close();
  });
});

describe("focus", () => {
  type Driven = {
    __preflight: {
      setFtp(w: number): void;
      ticks(): number;
      navigator: { push(h: string): void; back(): void };
    };
  };
  const drive = (page: Page, code: (hooks: Driven["__preflight"]) => unknown) =>
    page.evaluate(`(${code.toString()})(window.__preflight)`);

  it("refreshes on an FTP change, ticks while focused, and blurs when covered", async () => {
    const { page, close } = await openIn("countdown");
    const refreshes = async () => (await calls(page)).filter((c) => c === "refresh").length;
    const before = await refreshes();
    await drive(page, (hooks) => hooks.setFtp(260));
    await expect.poll(refreshes).toBe(before + 1);
    await expect.poll(() => drive(page, (hooks) => hooks.ticks())).toBeGreaterThan(2);
    await page.getByRole("dialog").waitFor();
    await drive(page, (hooks) => hooks.navigator.push("/create-workout"));
    await expect.poll(() => calls(page)).toContain("blur");
    await expect(page.getByRole("dialog").count()).resolves.toBe(0);
    const stopped = (await drive(page, (hooks) => hooks.ticks())) as number;
    await page.waitForTimeout(350);
    await expect(drive(page, (hooks) => hooks.ticks())).resolves.toBe(stopped);
    await drive(page, (hooks) => hooks.navigator.back());
    await page.getByRole("dialog").waitFor();
    expect((await calls(page)).filter((c) => c === "foreground").length).toBe(2);
    await close();
  });
});

describe("countdown and hand-over", () => {
  it.each([
    ["its cancel button", "button"],
    ["Escape", "escape"],
  ])("the countdown modal is cancelled by %s and the checks stay", async (_name, how) => {
    const { page, close } = await openIn("countdown");
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    await expect(dialog.getAttribute("aria-modal")).resolves.toBe("true");
    const number = dialog.getByText("3", { exact: true });
    await expect(number.getAttribute("aria-live")).resolves.toBe("assertive");
    await expect(
      dialog.evaluate((e) => e.closest("[data-scope]")?.getAttribute("data-scope")),
    ).resolves.toBe("ride");
    for (const key of ["Tab", "Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      await expect(dialog.evaluate((e) => e.contains(document.activeElement))).resolves.toBe(true);
    }
    if (how === "button") await dialog.getByRole("button", { name: texts.cancel }).click();
    else await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.getByTestId("check-trainer").waitFor();
    expect(await calls(page)).toContain("cancel");
    expect(await page.evaluate(() => location.pathname)).toBe(`/preflight/${VERSION}`);
    await close();
  });

  it("handed over: no recovery buttons, one pinned go-to-ride", async () => {
    const { page, close } = await openIn("handed-over");
    await expect.poll(() => buttonTexts(page)).toContain(texts.goToRide);
    const inChecks = await page.getByTestId("preflight-checks").getByRole("button").allInnerTexts();
    expect(inChecks.map((t) => t.trim())).toEqual([texts.goToRide]);
    await page.getByRole("button", { name: texts.goToRide }).click();
    expect(await calls(page)).toContain("goToRide");
    await close();
  });

  it("keyboard focus is visible on the buttons", async () => {
    const { page, close } = await openIn("blocked");
    const ftpButton = page.getByTestId("check-ftp").getByRole("button");
    await ftpButton.focus();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    const ring = await ftpButton.evaluate((e) => {
      const style = getComputedStyle(e);
      return {
        focused: document.activeElement === e,
        outline: style.outlineStyle,
        width: style.outlineWidth,
      };
    });
    expect(ring.focused).toBe(true);
    expect(ring.outline).not.toBe("none");
    expect(ring.width).not.toBe("0px");
    await close();
  });
});

describe("group start banner", () => {
  it.each([
    ["in ten seconds", 10_000, true],
    ["more than a day ahead", 86_400_000 + 60_000, false],
    ["more than a minute past", -120_000, false],
  ])("%s", async (_name, ahead, shown) => {
    const start = Date.now() + ahead;
    const { page, close } = await open(`/preflight/${VERSION}?groupStart=${start}`);
    await page.getByTestId("preflight-checks").waitFor();
    await page.waitForTimeout(100);
    const banner = await page.getByText(/^Velandro · \d+ s$/).count();
    expect(banner).toBe(shown ? 1 : 0);
    await close();
  });
});
