// Closing the window around a ride in the real app: a running ride is asked to end, a ride
// that is ending keeps the window, a ride being saved keeps it with the host's notice, and a
// saved ride lets it close. Keep-awake is watched from outside, on logind.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { alive, until } from "./support/app";
import { startFakeLogind, type FakeLogind, type Inhibitor } from "./support/keep-awake";
import { pressReturnIn, windowsTitled } from "./support/native-dialog";
import {
  countDownToRide,
  pairSimulatedTrainer,
  setRiderFtp,
  startRideApp,
  type RideApp,
} from "./support/ride";

/** A trainer slow to take each control-point write: saving waits for its stop to be answered,
 *  long enough for a close request to land while the ride is being saved. */
const SLOW_TRAINER = JSON.stringify({
  base: "happy-ride",
  faults: [{ call: "write", target: "2ad9", mode: "delay", delayMs: 1500 }],
});

const RIDE_KEEP_AWAKE: Inhibitor = {
  what: "sleep:idle",
  who: "Velandro",
  why: "Velandro ride",
  mode: "block",
};

const NOTICE_TITLE = "Rodada en curso";

describe("closing the window around a ride", () => {
  let logind: FakeLogind;
  let app: RideApp;

  /** Asks the window to close as the system does: the host turns it into a close request. */
  const requestClose = () => process.kill(app.pid, "SIGTERM");
  const keepAwake = (held: boolean) =>
    until(async () => {
      const now = await logind.inhibitors();
      return (held ? now.length > 0 : now.length === 0) ? now : undefined;
    }, 20_000);

  beforeAll(async () => {
    logind = await startFakeLogind();
    app = await startRideApp(SLOW_TRAINER, logind.env);
    await setRiderFtp(app, 250);
  });
  afterAll(async () => {
    await app?.stop();
    await logind?.stop();
  });

  it("holds keep-awake on logind once the ride runs, not before", async () => {
    await pairSimulatedTrainer(app);
    expect(await logind.inhibitors()).toEqual([]);
    await countDownToRide(app);
    expect(await keepAwake(true)).toEqual([RIDE_KEEP_AWAKE]);
  });

  it("asks a running ride to end instead of closing; a second request while ending does nothing", async () => {
    // A few seconds of riding, so that there is a ride to save.
    expect(await app.waitForText(/Transcurrido 0:0[3-9]/, 20_000)).toBeDefined();
    requestClose();
    expect(await app.waitForText("¿Terminar la rodada?", 20_000)).toBeDefined();
    expect(alive(app.pid)).toBe(true);
    requestClose();
    // Nothing to wait for: the request is dropped without a trace on the page.
    await new Promise((r) => setTimeout(r, 1_000));
    expect(alive(app.pid)).toBe(true);
    expect(await app.text()).toContain("¿Terminar la rodada?");
    expect(await windowsTitled(NOTICE_TITLE)).toEqual([]);
    expect(await logind.inhibitors()).toEqual([RIDE_KEEP_AWAKE]);
  });

  it("keeps the window with the host's notice while the ride is being saved", async () => {
    expect(await until(() => app.press("Guardar antes de tiempo"), 10_000)).toBe(true);
    expect(await app.waitForText("Conservando grabación…", 5_000)).toBeDefined();
    requestClose();
    const notice = await until(async () => {
      const ids = await windowsTitled(NOTICE_TITLE);
      return ids.length > 0 ? ids : undefined;
    }, 10_000);
    expect(notice).toHaveLength(1);
    expect(alive(app.pid)).toBe(true);
  });

  it("releases keep-awake once saved, then closes the window and ends the app", async () => {
    expect(
      await until(
        async () => ((await app.session.url()).includes("/results/") ? true : undefined),
        30_000,
      ),
    ).toBe(true);
    expect(await keepAwake(false)).toEqual([]);
    // The notice still waits for its answer, and until then a close request is dropped.
    requestClose();
    await new Promise((r) => setTimeout(r, 1_000));
    expect(alive(app.pid)).toBe(true);
    const [notice, ...more] = await windowsTitled(NOTICE_TITLE);
    expect(more).toEqual([]);
    await pressReturnIn(notice!);
    expect(
      await until(async () =>
        (await windowsTitled(NOTICE_TITLE)).length === 0 ? true : undefined,
      ),
    ).toBe(true);
    expect(alive(app.pid)).toBe(true);
    requestClose();
    expect(await app.waitForExit(20_000)).toBe(true);
  });
});
