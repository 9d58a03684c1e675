// Reading and driving the ride screen of the real app: its status line, figures and dock
// controls, and real key presses through WebDriver.
import { until } from "./app";
import type { RideApp } from "./ride";
import { chord } from "./webdriver";

/** The ride keys as WebDriver sends them; the page sees the codes Space, Equal and Minus. */
export const RideKey = { pauseOrResume: " ", intensityUp: "=", intensityDown: "-" } as const;

/** Presses and releases one key, as the rider would, at whatever the page has focused. */
export async function pressKey(app: RideApp, key: string): Promise<void> {
  await app.session.perform([chord(key)]);
}

/** The seconds of the status line's "Transcurrido m:ss", or undefined when it does not show. */
export async function elapsedOnScreen(app: RideApp): Promise<number | undefined> {
  const match = /Transcurrido (\d+):(\d\d)/.exec(await app.text());
  return match ? Number(match[1]) * 60 + Number(match[2]) : undefined;
}

/** Waits until the status line's elapsed time reaches `seconds`. */
export async function rideUntilElapsed(
  app: RideApp,
  seconds: number,
  timeoutMs = 30_000,
): Promise<number> {
  const reached = await until(async () => {
    const now = await elapsedOnScreen(app);
    return now !== undefined && now >= seconds ? now : undefined;
  }, timeoutMs);
  if (reached === undefined)
    throw new Error(`the ride did not reach ${seconds} s:\n${await app.text()}`);
  return reached;
}

/** The number shown in the metric tile labelled `label` ("Objetivo", "Potencia 3 s", ...), or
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

/** Whether the dock shows the control `id` (a cockpit control id such as "pause") enabled. */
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

/** Clicks the dock's enabled control `id`. */
export async function pressControl(app: RideApp, id: string): Promise<void> {
  await waitForControl(app, id);
  await app.session.execute(
    `document.querySelector('[data-control="' + arguments[0] + '"]').click();`,
    [id],
  );
}

/** The ride console's status line ("● Rodando", "|| En pausa", ...), or "" when none shows. */
export function statusOnScreen(app: RideApp): Promise<string> {
  return app.session.execute<string>(
    `return document.querySelector(".ride-status [role=status]")?.textContent ?? "";`,
  );
}

/** Waits until the status line reads `status` (after its symbol); the wall time it was seen. */
export async function waitForStatus(
  app: RideApp,
  status: string,
  timeoutMs = 15_000,
): Promise<number> {
  const seen = await until(
    async () => ((await statusOnScreen(app)).endsWith(` ${status}`) ? Date.now() : undefined),
    timeoutMs,
  );
  if (seen === undefined) throw new Error(`the status never read ${status}:\n${await app.text()}`);
  return seen;
}

/** The dock's intensity figure as announced ("Intensidad 105 %"), or "" when none shows. */
export function intensityOnScreen(app: RideApp): Promise<string> {
  return app.session.execute<string>(
    `return [...document.querySelectorAll(".ride-controls [aria-label]")]
       .map((e) => e.getAttribute("aria-label"))
       .find((l) => /^Intensidad \\d+/.test(l)) ?? "";`,
  );
}
