// Reading the ride screen and pressing keys on it in the real app: one reading of what a rider
// sees (layout, status, clock, interval, intensity, profile height, key hints, tab bar), key
// chords with the page's focus on nothing in particular, and a check that a reading holds.
import { until } from "./app";
import type { RideApp } from "./ride";
import { chord } from "./webdriver";

/** WebDriver's code points for the keys the ride tests press beyond those `Key` names. */
export const RideKey = {
  Space: "\uE00D",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
  NumpadAdd: "\uE025",
  NumpadSubtract: "\uE027",
} as const;

export interface RideReading {
  /** The route's path as the address bar has it, without its query. */
  path: string;
  /** "console" or "compact" while a cockpit shows, null otherwise. */
  layout: string | null;
  /** The console's status line, such as "● Rodando". */
  status: string | null;
  /** The console's elapsed time in seconds. */
  elapsed: number | null;
  /** "Intervalo 1 de 4". */
  interval: string | null;
  /** The dock's intensity figure, such as "100 %" (with its non-breaking space). */
  intensity: string | null;
  /** The console's profile plot height. */
  plotHeight: number | null;
  /** Whether the console's key hints take room on screen; null without them. */
  keyHintsShown: boolean | null;
  /** The ride controls' buttons that can be pressed now, by accessible label or text. */
  enabled: string[];
  /** Tab items in the bar. */
  tabs: number;
  viewport: { width: number; height: number };
}

const READ = `
  const one = (css) => document.querySelector(css);
  const text = (css) => one(css)?.textContent ?? null;
  const clock = /Transcurrido (\\d+):(\\d\\d)/.exec(text("[data-testid=ride-status]") ?? "");
  const keys = one(".ride-keys");
  const plot = one(".ride-profile svg");
  return {
    path: location.pathname,
    layout: one("[data-layout]")?.getAttribute("data-layout") ?? null,
    status: text("[data-testid=ride-status] [role=status]"),
    elapsed: clock ? Number(clock[1]) * 60 + Number(clock[2]) : null,
    interval: text("[data-testid=ride-interval]"),
    intensity: text(".v-dock-figure"),
    plotHeight: plot ? Number(plot.getAttribute("height")) : null,
    keyHintsShown: keys ? getComputedStyle(keys).display !== "none" : null,
    enabled: [...document.querySelectorAll(".ride-controls button")]
      .filter((b) => !b.disabled && b.getAttribute("aria-disabled") !== "true")
      .map((b) => b.getAttribute("aria-label") || b.textContent.trim()),
    tabs: document.querySelectorAll("[role=tab]").length,
    viewport: { width: innerWidth, height: innerHeight },
  };
`;

export function readRide(app: RideApp): Promise<RideReading> {
  return app.session.execute<RideReading>(READ);
}

/** Presses `keys` together as real key events, with focus taken off any control first so that
 *  the keys reach the page rather than a focused button. */
export async function pressKeys(app: RideApp, ...keys: string[]): Promise<void> {
  await app.session.execute("document.activeElement?.blur?.()");
  await app.session.perform([chord(...keys)]);
}

/** Waits for a reading that `accept` answers true for; the last reading is in the error. */
export async function waitForRide(
  app: RideApp,
  accept: (reading: RideReading) => boolean,
  what: string,
  timeoutMs = 15_000,
): Promise<RideReading> {
  let last: RideReading | undefined;
  const found = await until(async () => {
    last = await readRide(app);
    return accept(last) ? last : undefined;
  }, timeoutMs);
  if (found === undefined) throw new Error(`${what}: ${JSON.stringify(last)}`);
  return found;
}

/** Reads the screen for `forMs` and answers the first reading `keep` refuses, or undefined when
 *  every reading kept to it. */
export async function firstBreak(
  app: RideApp,
  keep: (reading: RideReading) => boolean,
  forMs = 1_500,
): Promise<RideReading | undefined> {
  const deadline = Date.now() + forMs;
  for (;;) {
    const reading = await readRide(app);
    if (!keep(reading)) return reading;
    if (Date.now() > deadline) return undefined;
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Waits for a reading that `done` answers true for while every reading on the way keeps to
 *  `keep`; a reading that breaks it fails at once. */
export async function waitKeeping(
  app: RideApp,
  keep: (reading: RideReading) => boolean,
  done: (reading: RideReading) => boolean,
  what: string,
  timeoutMs = 15_000,
): Promise<RideReading> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const reading = await readRide(app);
    if (!keep(reading)) throw new Error(`${what}, broken on the way: ${JSON.stringify(reading)}`);
    if (done(reading)) return reading;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(reading)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Waits until the console's elapsed time reaches `seconds`. */
export function rideUntilElapsed(
  app: RideApp,
  seconds: number,
  timeoutMs = 30_000,
): Promise<RideReading> {
  return waitForRide(app, (r) => (r.elapsed ?? -1) >= seconds, `${seconds} s ridden`, timeoutMs);
}

/** Waits until the status line reads `status` after its symbol; the wall time it was seen. */
export async function waitForStatus(
  app: RideApp,
  status: string,
  timeoutMs = 15_000,
): Promise<number> {
  await waitForRide(app, (r) => r.status?.endsWith(` ${status}`) ?? false, status, timeoutMs);
  return Date.now();
}

/** The number in the console's metric tile labelled `label` ("Objetivo", "Potencia 3 s"), or
 *  undefined while it shows "—" or does not show. */
export async function metricOnScreen(app: RideApp, label: string): Promise<number | undefined> {
  const value = await app.session.execute<string | null>(
    `const tile = [...document.querySelectorAll(".velandro-metric")].find(
       (t) => t.firstElementChild?.textContent === arguments[0]);
     return tile?.querySelector("strong")?.textContent ?? null;`,
    [label],
  );
  return value !== null && /^\d+$/.test(value) ? Number(value) : undefined;
}

/** Whether the dock shows the cockpit control `id` ("pause", "end", ...) enabled. */
export function controlEnabled(app: RideApp, id: string): Promise<boolean> {
  return app.session.execute<boolean>(
    `const b = document.querySelector('[data-control="' + arguments[0] + '"]');
     return b !== null && b.getAttribute("aria-disabled") !== "true";`,
    [id],
  );
}

/** Waits for the control `id` to be enabled; throws with the screen's text when it is not. */
export async function waitForControl(app: RideApp, id: string, timeoutMs = 15_000): Promise<void> {
  if (!(await until(() => controlEnabled(app, id), timeoutMs)))
    throw new Error(`the control ${id} is not enabled:\n${await app.text()}`);
}

/** Clicks the dock's control `id` once it is enabled. */
export async function pressControl(app: RideApp, id: string): Promise<void> {
  await waitForControl(app, id);
  await app.session.execute(
    `document.querySelector('[data-control="' + arguments[0] + '"]').click();`,
    [id],
  );
}
