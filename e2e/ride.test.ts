// Whole rides in the real app on the wall clock: the pre-ride checks, the ride console driven by
// its keys and dock, the saved ride record and its FIT file; and a trainer that drops mid-ride.
import { afterEach, describe, expect, it } from "vitest";
import { until } from "./support/app";
import {
  ORIGIN,
  countDownToRide,
  pairSimulatedTrainer,
  setRiderFtp,
  startRideApp,
  type RideApp,
} from "./support/ride";
import { decodeRideFit, meanPower, readSavedRide, type FitRecord } from "./support/ride-record";
import {
  RideKey,
  metricOnScreen,
  pressControl,
  pressKeys,
  readRide,
  rideUntilElapsed,
  waitForControl,
  waitForStatus,
} from "./support/ride-screen";

const FTP_WATTS = 250;
// The ride screen opens the results of the ride it saved, saying it came from the cockpit.
const RESULTS_URL = new RegExp(`^${ORIGIN}/results/([0-9a-f-]{36})\\?from=cockpit$`);
/** Wall-clock readings of the test against the app's own seconds. */
const SECONDS_SLACK = 3;
/** The simulated trainer's power settles on its target within a few seconds (1.5 s lag). */
const SETTLE_SECONDS = 5;
const INTENSITY_CHANGED = 0x1000;
const CONTROL_LOST = 0x3000;
const CONTROL_REGAINED = 0x3100;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Where the records skip seconds: the index of the record after each gap, and its length. */
function gapsOf(records: readonly FitRecord[]): { after: number; seconds: number }[] {
  return records.flatMap((r, i) => {
    const seconds = i === 0 ? 1 : r.second - records[i - 1]!.second;
    return seconds === 1 ? [] : [{ after: i, seconds }];
  });
}

/** Ends the ride through the dock, which offers its end control once paused, and saves it: the
 *  ride id of the results route it opens, and when the riding stopped and the save was asked. */
async function endAndSave(
  app: RideApp,
): Promise<{ rideId: string; stoppedAt: number; savedAt: number }> {
  const stoppedAt = Date.now();
  await pressControl(app, "pause");
  await waitForStatus(app, "En pausa");
  await pressControl(app, "end");
  await waitForStatus(app, "¿Terminar la rodada?");
  const savedAt = Date.now();
  await pressControl(app, "save-ended-early");
  const url = await until(async () => {
    const now = await app.session.url();
    return RESULTS_URL.test(now) ? now : undefined;
  }, 20_000);
  if (url === undefined)
    throw new Error(`the results did not open (${await app.session.url()}):\n${await app.text()}`);
  return { rideId: RESULTS_URL.exec(url)![1]!, stoppedAt, savedAt };
}

/** The results route is drawn inside the shell: its stack header, with the ride console gone. */
async function expectResultsShell(app: RideApp): Promise<void> {
  const shown = () =>
    app.session.execute<{ headings: string[]; console: boolean }>(
      `const visible = (e) => e.getClientRects().length > 0;
       return {
         headings: [...document.querySelectorAll(".v-stack-header [role=heading]")]
           .filter(visible).map((h) => h.textContent),
         console: [...document.querySelectorAll(".ride-console")].some(visible),
       };`,
    );
  const seen = await until(async () => {
    const now = await shown();
    return now.headings.includes("Resultados") ? now : undefined;
  });
  expect(seen).toEqual({ headings: ["Resultados"], console: false });
}

/** Pauses with Space and resumes with Space and the dock's confirmation; wall times of both. */
async function pauseAndResume(app: RideApp, pauseMs: number) {
  await waitForControl(app, "pause");
  const pausedAt = Date.now();
  await pressKeys(app, RideKey.Space);
  await waitForStatus(app, "En pausa");
  await waitForControl(app, "resume");
  await sleep(pauseMs);
  await pressKeys(app, RideKey.Space);
  // A resume asks for the target it will return to; only the dock confirms it.
  await pressControl(app, "confirm-resume");
  const resumedAt = await waitForStatus(app, "Rodando");
  return { pausedAt, resumedAt };
}

describe("a ride in the real app", () => {
  let app: RideApp | undefined;
  afterEach(async () => {
    await app?.stop();
    app = undefined;
  });

  it("rides a starter workout with a pause and an intensity change, saves it early and stores its FIT file", async () => {
    app = await startRideApp("happy-ride");
    await setRiderFtp(app, FTP_WATTS);
    await pairSimulatedTrainer(app);
    await countDownToRide(app);
    const rodeFrom = Date.now();

    // The first interval ramps from 40 % of the FTP; + raises the target by 5 %.
    await waitForControl(app, "intensity-up");
    await rideUntilElapsed(app, 15);
    const targetBefore = await metricOnScreen(app, "Objetivo");
    expect(targetBefore).toBeGreaterThanOrEqual(100);
    await pressKeys(app, "+");
    const targetAfter = await until(async () => {
      const now = await metricOnScreen(app!, "Objetivo");
      return now !== undefined && now > targetBefore! + 2 ? now : undefined;
    });
    // Both figures are whole watts of a target that moves a twelfth of a watt a second.
    expect(Math.abs(targetAfter! - targetBefore! * 1.05)).toBeLessThanOrEqual(1.5);
    expect((await readRide(app)).intensity).toBe("105\u00a0%");

    await rideUntilElapsed(app, 30);
    const pauseMs = 5_000;
    const { pausedAt, resumedAt } = await pauseAndResume(app, pauseMs);
    await rideUntilElapsed(app, 50);
    const { rideId, stoppedAt, savedAt } = await endAndSave(app);
    await expectResultsShell(app);

    const { rides, ride, fit } = await readSavedRide(app, rideId);
    expect(rides).toHaveLength(1);
    const riddenSeconds = (pausedAt - rodeFrom + (stoppedAt - resumedAt)) / 1000;
    expect(ride).toMatchObject({
      workoutVersionId: "019438e9-4800-7076-871d-7ffaa13a1318",
      ftpWatts: FTP_WATTS,
      intensityPercent: 105,
      outcome: "ended_early",
      plannedSeconds: 1500,
    });
    expect(Math.abs(ride.activeSeconds - riddenSeconds)).toBeLessThanOrEqual(SECONDS_SLACK);
    expect(Math.abs(ride.elapsedSeconds - (savedAt - rodeFrom) / 1000)).toBeLessThanOrEqual(
      SECONDS_SLACK,
    );
    expect(ride.elapsedSeconds - ride.activeSeconds).toBeGreaterThanOrEqual(pauseMs / 1000 - 1);
    // Its times are the wall clock's at the start and at the save.
    expect(Math.abs(Date.parse(ride.startedAt) - rodeFrom)).toBeLessThanOrEqual(
      SECONDS_SLACK * 1000,
    );
    expect(Math.abs(Date.parse(ride.endedAt) - savedAt)).toBeLessThanOrEqual(SECONDS_SLACK * 1000);

    const decoded = decodeRideFit(fit);
    expect(decoded.integrity).toBe(true);
    expect(decoded.errors).toEqual([]);
    expect(decoded.summary).toMatchObject({
      recordCount: decoded.records.length,
      totalElapsedSeconds: ride.elapsedSeconds,
      ftpWatts: FTP_WATTS,
    });

    // One record a second while riding, with power and cadence, and the pause as the one gap,
    // bracketed by a timer stop and start: the pause, the resume, then the pause that ends it.
    const { records, timer } = decoded;
    expect(Math.abs(records.length - ride.activeSeconds)).toBeLessThanOrEqual(1);
    const gaps = gapsOf(records);
    expect(gaps).toHaveLength(1);
    expect(gaps[0]!.seconds).toBeGreaterThanOrEqual(pauseMs / 1000);
    // The second that straddles the pause keeps only what came after the resume, maybe nothing.
    const unmeasured = records.flatMap((r, i) =>
      r.power === undefined || r.cadence === undefined ? [i] : [],
    );
    expect(unmeasured.filter((i) => i !== gaps[0]!.after)).toEqual([]);
    expect(timer.map((t) => t.type)).toEqual(["start", "stop", "start", "stop", "stopAll"]);
    const [, stop, start] = timer;
    expect(stop!.second).toBeLessThanOrEqual(records[gaps[0]!.after - 1]!.second);
    expect(records.some((r) => r.second > stop!.second && r.second < start!.second)).toBe(false);

    // The session's totals agree with the record (the file keeps whole watts and rpm).
    expect(decoded.session).toMatchObject({
      totalTimerTime: ride.activeSeconds,
      totalElapsedTime: ride.elapsedSeconds,
      avgPower: Math.round(ride.averagePowerWatts!),
      maxPower: Math.round(ride.maxPowerWatts!),
      maxCadence: Math.round(ride.maxCadenceRpm!),
    });

    // The trainer rode the raised target: the measured power followed it after the change.
    const change = decoded.markers.find((m) => (m.code & 0xff00) === INTENSITY_CHANGED);
    expect(change?.code).toBe(INTENSITY_CHANGED | 105);
    const before = meanPower(records, change!.second - 8, change!.second - 1);
    const after = meanPower(
      records,
      change!.second + SETTLE_SECONDS,
      Math.min(change!.second + 13, stop!.second - 1),
    );
    expect(Math.abs(before - targetBefore!)).toBeLessThanOrEqual(3);
    expect(Math.abs(after - targetAfter!)).toBeLessThanOrEqual(3);
  }, 150_000);

  it("shows the reconnect when the trainer drops mid-ride and rides on after it", async () => {
    app = await startRideApp("drop-mid-ride");
    await setRiderFtp(app, FTP_WATTS);
    await pairSimulatedTrainer(app);
    await countDownToRide(app);

    // The scenario drops the link 20 s after pairing and refuses the first reconnect.
    await waitForStatus(app, "Reconectando trainer; la rodada está pausada", 40_000);
    const dropped = await readRide(app);
    expect(dropped.status).toBe("◌ Reconectando trainer; la rodada está pausada");
    const elapsedAtDrop = dropped.elapsed!;
    expect(elapsedAtDrop).toBeGreaterThanOrEqual(5);

    // Back on a new link the ride waits, paused, for the rider to resume it.
    await waitForControl(app, "resume", 20_000);
    expect((await readRide(app)).elapsed).toBeLessThanOrEqual(elapsedAtDrop + 1);
    await pressKeys(app, RideKey.Space);
    await pressControl(app, "confirm-resume");
    await waitForStatus(app, "Rodando");
    const resumedAtElapsed = (await readRide(app)).elapsed!;
    await rideUntilElapsed(app, resumedAtElapsed + 6);
    expect(
      await until(async () => {
        const power = await metricOnScreen(app!, "Potencia 3 s");
        return power !== undefined && power >= 60 ? power : undefined;
      }),
    ).toBeDefined();

    const { rideId } = await endAndSave(app);
    const { ride, fit } = await readSavedRide(app, rideId);
    const decoded = decodeRideFit(fit);
    expect(decoded.integrity).toBe(true);
    expect(decoded.errors).toEqual([]);
    expect(decoded.summary).toMatchObject({ recordCount: decoded.records.length });
    // The drop stops the timer and the resume starts it again; power flows on both sides.
    expect(decoded.timer.map((t) => t.type)).toEqual(["start", "stop", "start", "stop", "stopAll"]);
    expect(decoded.markers.map((m) => m.code)).toEqual(
      expect.arrayContaining([CONTROL_LOST, CONTROL_REGAINED]),
    );
    // The records skip the outage: two reconnect attempts a second and two apart, then the
    // resume's three-second countdown.
    const [, stop] = decoded.timer;
    const gaps = gapsOf(decoded.records);
    expect(gaps).toHaveLength(1);
    expect(gaps[0]!.seconds).toBeGreaterThanOrEqual(5);
    expect(decoded.records[gaps[0]!.after - 1]!.second).toBeGreaterThanOrEqual(stop!.second);
    const resumedSecond = decoded.records[gaps[0]!.after]!.second;
    expect(meanPower(decoded.records, stop!.second - 4, stop!.second - 1)).toBeGreaterThan(60);
    expect(meanPower(decoded.records, resumedSecond + SETTLE_SECONDS, Infinity)).toBeGreaterThan(
      60,
    );
    expect(ride.activeSeconds).toBeGreaterThanOrEqual(resumedAtElapsed + 6 - 1);
  }, 120_000);
});
