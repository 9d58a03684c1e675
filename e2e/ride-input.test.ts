// Hostile input to the ride and pre-ride check routes in the real app: route parameters that are
// not workout ids, keys pressed in every ride state, and window resizes mid-ride. Whatever comes
// in, the ride goes on as its state allows and the screens answer with their own refusals.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { INTENSITY_DEBOUNCE_MS } from "../app/ride/controller";
import { alive, until } from "./support/app";
import {
  ORIGIN,
  STARTER_VERSION_ID,
  countDownToRide,
  pairSimulatedTrainer,
  setRiderFtp,
  startRideApp,
  type RideApp,
} from "./support/ride";
import {
  RideKey,
  firstBreak,
  pressKeys,
  readRide,
  waitForRide,
  waitKeeping,
  type RideReading,
} from "./support/ride-screen";
import { Key } from "./support/webdriver";

/** Well formed, version 7, and not in the built-in catalog. */
const UNKNOWN_VERSION_ID = "01943900-0000-7000-8000-000000000000";
const LONG_ID = STARTER_VERSION_ID.repeat(300);

const INVALID_VERSION = "La versión del entrenamiento no es válida";
const UNAVAILABLE = "Entrenamiento no disponible";
const NO_WORKOUT = "Elige un entrenamiento en la Biblioteca";
const BACK_TO_LIBRARY = "Volver a la biblioteca";
const TO_LIBRARY = "Ir a Biblioteca";

const RIDING = "● Rodando";
const PAUSED = "|| En pausa";
const ENDING = "|| ¿Terminar la rodada?";
const FULL = "100\u00a0%";
const RAISED = "105\u00a0%";
const RAISE = "Intensidad +5 %";
const LOWER = "Intensidad −5 %";

const TAB_KEYS = ["1", "2", "4", "5"];
const ARROWS = [RideKey.ArrowLeft, RideKey.ArrowRight, RideKey.ArrowUp, RideKey.ArrowDown];

const buttons = (app: RideApp): Promise<string[]> =>
  app.session.execute<string[]>(
    `return [...document.querySelectorAll("#root button, #root [role=button]")].map(
       (b) => b.getAttribute("aria-label") || b.textContent.trim())`,
  );

async function pressEach(app: RideApp, chords: string[][]): Promise<void> {
  for (const keys of chords) await pressKeys(app, ...keys);
}

// One app for the file: the rider store that sets the FTP opens once per test process.
let app: RideApp;
beforeAll(async () => {
  app = await startRideApp();
  await setRiderFtp(app, 250);
});
afterAll(async () => {
  await app?.stop();
});

describe("route parameters that are not catalog workouts", () => {
  it("end in each screen's own refusal, whose button leads back to the library", async () => {
    // [route, the text it shows, the buttons it offers besides the header's back button]
    const cases: Array<[string, string, string[]]> = [
      ["/preflight/abc", INVALID_VERSION, [BACK_TO_LIBRARY]],
      ["/preflight/%00", INVALID_VERSION, [BACK_TO_LIBRARY]],
      [`/preflight/${LONG_ID}`, INVALID_VERSION, [BACK_TO_LIBRARY]],
      [`/preflight/${STARTER_VERSION_ID.toUpperCase()}x`, INVALID_VERSION, [BACK_TO_LIBRARY]],
      ["/ride?versionId=abc", UNAVAILABLE, [TO_LIBRARY]],
      ["/ride?versionId=%00", UNAVAILABLE, [TO_LIBRARY]],
      ["/ride?versionId=%E0%A4%A", UNAVAILABLE, [TO_LIBRARY]],
      [`/ride?versionId=${LONG_ID}`, UNAVAILABLE, [TO_LIBRARY]],
      [`/ride?versionId=${UNKNOWN_VERSION_ID}`, UNAVAILABLE, [TO_LIBRARY]],
      ["/ride?versionId=", UNAVAILABLE, [TO_LIBRARY]],
      ["/ride", NO_WORKOUT, [TO_LIBRARY]],
    ];
    for (const [route, shown, offered] of cases) {
      await app.session.navigate(`${ORIGIN}${route}`);
      const text = await app.waitForText(shown);
      expect(text, route).toBeDefined();
      // No cockpit and no countdown: nothing is ridden from a refused route.
      expect((await readRide(app)).layout, route).toBeNull();
      expect(text, route).not.toMatch(/Rodando|Prepárate|Confirmar/);
      const labels = (await buttons(app)).filter((label) => label !== "Volver");
      expect(labels, route).toEqual(offered);
      expect(await app.press(offered[0]!), route).toBe(true);
      expect(
        await until(async () =>
          (await app.session.url()).endsWith("/library") ? true : undefined,
        ),
        route,
      ).toBe(true);
    }
    expect(alive(app.pid)).toBe(true);
  });

  it("a path whose escapes do not decode names no route and opens the home tab", async () => {
    for (const route of ["/preflight/%E0%A4%A", "/preflight/%ZZ"]) {
      await app.session.navigate(`${ORIGIN}${route}`);
      const selected = await until(() =>
        app.session
          .execute<string | null>(
            `return document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("aria-label") ?? null`,
          )
          .then((label) => label ?? undefined),
      );
      expect(selected, route).toBe("Inicio");
      expect(await app.text(), route).not.toContain("Antes de empezar");
    }
  });

  it("a catalog-shaped id that names no workout blocks the checks at their content", async () => {
    await app.session.navigate(`${ORIGIN}/preflight/${UNKNOWN_VERSION_ID}`);
    const text = await app.waitForText(UNAVAILABLE);
    expect(text).toBeDefined();
    expect(text).not.toContain(INVALID_VERSION);
    // The checks run, but none can clear a ride without content.
    expect(await buttons(app)).not.toContain("Confirmar y empezar cuenta regresiva");
    expect(await app.press(BACK_TO_LIBRARY)).toBe(true);
    expect(
      await until(async () => ((await app.session.url()).endsWith("/library") ? true : undefined)),
    ).toBe(true);
  });
});

describe("keys and window sizes around a ride", () => {
  const riding = (r: RideReading) => r.path === "/ride" && r.status === RIDING;

  /** Starts the ride unless one is already going. */
  async function ensureRiding(): Promise<RideReading> {
    if (!riding(await readRide(app))) {
      await pairSimulatedTrainer(app);
      await countDownToRide(app);
    }
    // The controls the start holds back come free once the trainer has taken the first target.
    return waitForRide(
      app,
      (r) => riding(r) && r.enabled.includes(RAISE),
      "the ride did not start",
    );
  }

  /** Confirms a resume asked for with Space and waits for the ride to run again. */
  async function confirmResume(): Promise<void> {
    expect(await until(() => app.press(/^Confirmar reanudación/))).toBe(true);
    await waitForRide(app, riding, "the ride did not resume", 20_000);
  }

  it("before the start only the tab shortcuts act", async () => {
    await app.session.navigate(`${ORIGIN}/ride`);
    expect(await app.waitForText(NO_WORKOUT)).toBeDefined();
    await pressEach(app, [[RideKey.Space], ["+"], ["-"], [Key.Escape], ...ARROWS.map((k) => [k])]);
    const still = (r: RideReading) => r.path === "/ride" && r.layout === null && r.tabs === 5;
    expect(await firstBreak(app, still)).toBeUndefined();
    expect(await app.text()).toContain(NO_WORKOUT);
    // Nothing locks navigation yet: the shortcuts switch tabs.
    await pressKeys(app, Key.Control, "1");
    await waitForRide(app, (r) => r.path === "/", "Ctrl+1 did not open the home tab");
    await pressKeys(app, Key.Control, "3");
    await waitForRide(app, (r) => r.path === "/ride", "Ctrl+3 did not open the ride tab");

    // The pre-ride checks with the first target offered: the ride keys and shortcuts do nothing.
    await pairSimulatedTrainer(app);
    const preflight = `/preflight/${STARTER_VERSION_ID}`;
    await pressEach(app, [
      [RideKey.Space],
      ["+"],
      ["-"],
      ...ARROWS.map((k) => [k]),
      ...TAB_KEYS.map((digit) => [Key.Control, digit]),
    ]);
    expect(await firstBreak(app, (r) => r.path === preflight && r.layout === null)).toBeUndefined();
    const text = await app.text();
    expect(text).toContain("Confirmar y empezar cuenta regresiva");
    expect(text).not.toContain("Prepárate");
  });

  it("keys in each ride state act only where the state allows, and the lock keeps the route", async () => {
    let last = await ensureRiding();
    const interval = last.interval;
    expect(interval).toMatch(/^Intervalo \d+ de \d+$/);
    expect(last.tabs).toBe(0);

    // Riding: the intensity keys step the intensity; the rest leaves the ride as it is.
    // Each step waits for its control to come free and for the controller's intensity debounce
    // to pass, as a rider's presses would.
    const steps: Array<[string, string, string]> = [
      ["+", RAISE, RAISED],
      ["-", LOWER, FULL],
      [RideKey.NumpadAdd, RAISE, RAISED],
      [RideKey.NumpadSubtract, LOWER, FULL],
    ];
    for (const [key, control, shows] of steps) {
      await waitForRide(app, (r) => r.enabled.includes(control), `${control} stayed disabled`);
      await new Promise((r) => setTimeout(r, INTENSITY_DEBOUNCE_MS + 50));
      await pressKeys(app, key);
      await waitForRide(app, (r) => riding(r) && r.intensity === shows, `${key} did not step`);
    }
    const blockedWhileRiding = [
      ...TAB_KEYS.map((digit) => [Key.Control, digit]),
      ...ARROWS.map((k) => [k]),
      [Key.Control, "+"],
      [Key.Control, RideKey.Space],
    ];
    await pressEach(app, blockedWhileRiding);
    const undisturbed = (r: RideReading) =>
      riding(r) && r.intensity === FULL && r.interval === interval && r.tabs === 0;
    expect(await firstBreak(app, undisturbed)).toBeUndefined();
    last = await waitForRide(
      app,
      (r) => undisturbed(r) && r.elapsed! > last.elapsed!,
      "the ride's clock stopped",
    );

    // Paused: Space asks to resume, which only the dock confirms; nothing else acts.
    await pressKeys(app, RideKey.Space);
    await waitForRide(app, (r) => r.status === PAUSED, "Space did not pause");
    await pressEach(app, [["+"], ["-"], ...blockedWhileRiding]);
    const paused = (r: RideReading) => r.path === "/ride" && r.status === PAUSED && r.tabs === 0;
    expect(await firstBreak(app, paused)).toBeUndefined();
    await pressKeys(app, RideKey.Space);
    expect(
      await until(async () =>
        (await app.text()).includes("Confirmar reanudación") ? true : undefined,
      ),
    ).toBe(true);
    await pressKeys(app, RideKey.Space);
    expect(await firstBreak(app, paused)).toBeUndefined();
    await confirmResume();

    // Ending: Escape asks to end; then no key answers the question or leaves the route.
    await pressKeys(app, Key.Escape);
    await waitForRide(app, (r) => r.status === ENDING, "Escape did not ask to end");
    await pressEach(app, [[RideKey.Space], ["+"], ["-"], [Key.Escape], ...blockedWhileRiding]);
    const ending = (r: RideReading) => r.path === "/ride" && r.status === ENDING && r.tabs === 0;
    expect(await firstBreak(app, ending)).toBeUndefined();
    expect(await app.press("Continuar")).toBe(true);
    await waitForRide(app, (r) => r.status === PAUSED, "Continue did not return to the pause");
    await pressKeys(app, RideKey.Space);
    await confirmResume();
    last = await readRide(app);
    expect(last.interval).toBe(interval);
    expect(last.intensity).toBe(FULL);
  });

  it("resizes mid-ride move the console across its height boundaries with the ride going on", async () => {
    let last = await ensureRiding();
    const interval = last.interval;
    // [asked width, asked height, window it gets, profile plot height, key hints shown]. The
    // window is never smaller than 860 x 620, so a request below the console's 600 keeps it.
    const cases: Array<[number, number, [number, number], number, boolean]> = [
      [1280, 724, [1280, 724], 94, false],
      [1280, 725, [1280, 725], 131, false],
      [1280, 745, [1280, 745], 134, false],
      [1280, 746, [1280, 746], 134, true],
      [860, 620, [860, 620], 81, false],
      [599, 900, [860, 900], 162, true],
      [500, 500, [860, 620], 81, false],
      [1920, 1080, [1920, 1080], 180, true],
      [1280, 840, [1280, 840], 151, true],
    ];
    for (const [width, height, [wide, high], plot, hints] of cases) {
      const asked = `${width} x ${height}`;
      const rect = await app.session.setWindowRect({ width, height });
      expect([rect.width, rect.height], asked).toEqual([wide, high]);
      const before = last.elapsed!;
      last = await waitKeeping(
        app,
        (r) => riding(r) && r.interval === interval && r.elapsed! >= before,
        (r) =>
          r.viewport.width === wide &&
          r.viewport.height === high &&
          r.layout === "console" &&
          r.plotHeight === plot &&
          r.keyHintsShown === hints &&
          r.elapsed! > before,
        `the ride at ${asked}`,
      );
    }
  });
});
