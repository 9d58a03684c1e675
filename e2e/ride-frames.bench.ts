// The ride screen in the real web view during a simulated ride: the time from a trainer sample's
// arrival in the page to the painted frame that shows the cockpit's update, and the frames dropped
// while riding. A probe put in the page from here marks each arrival where the host hands a
// channel message to the page (its `JSON.parse`), the commit by the first change to the page's
// tree in the task that delivered it, and the paint by the task after the next animation frame.
// Beside them, in the same run: a plain frame wait with no cockpit work, taken between samples,
// and the frames dropped on the pre-ride checks page at rest. Targets: p99 under 50 ms, at most
// one dropped frame per minute. Needs the developer build and a display (make bench provides
// both).
// The dropped frames are printed with their times: WebKit's web process measures its own memory
// footprint by reading /proc/self/smaps on its main thread, which costs a frame of 30-50 ms in a
// bare web view as well; the host asks for that check every 120 s instead of WebKit's 30 s, so a
// single drop at one point of the minute can be that check rather than the cockpit.
import { afterAll, bench, describe } from "vitest";
import {
  ORIGIN,
  STARTER_VERSION_ID,
  countDownToRide,
  pairSimulatedTrainer,
  setRiderFtp,
  startRideApp,
} from "./support/ride";

const RIDE_MS = 60_000;
const REST_MS = 60_000;
const LATENCY_TARGET_MS = 50;
const DROPS_PER_MINUTE_TARGET = 1;
// An animation frame interval this much longer than the display's means a frame was missed.
const DROPPED_FRAME_FACTOR = 1.5;
// The simulated trainer's notification rate; the probe checks it.
const SAMPLES_PER_SECOND = 4;

/** What the probe hands back: times in milliseconds of the page's clock. */
interface ProbeReport {
  startedAt: number;
  durationMs: number;
  trainerSamples: number;
  /** Arrival of a trainer sample to the paint of the frame after its first page change. */
  latencies: number[];
  /** A frame wait from a quiet moment between samples, with no cockpit work before it. */
  frameWaits: number[];
  /** Arrival of a trainer sample to the page's next task: the page's handling of it. */
  handling: number[];
  /** Samples whose task changed nothing on the page. */
  unchanged: number;
  frameTimes: number[];
}

// Installed once per page. The host delivers a channel message as
// `window.__velandroIpc.deliver(id, seq, JSON.parse(message))`, so the page's `JSON.parse` sees
// every message as it arrives, before any of the page's handlers.
const INSTALL_PROBE = `
  const [measureSamples] = arguments;
  const now = () => performance.now();
  const nextTask = (done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); done(now()); };
    channel.port2.postMessage(0);
  };
  // The task after an animation frame runs once that frame's rendering is done.
  const afterPaint = (done) => requestAnimationFrame(() => nextTask(done));
  const probe = {
    startedAt: now(), trainerSamples: 0, latencies: [], handling: [], frameWaits: [],
    unchanged: 0, frameTimes: [],
  };
  // The sample whose task is running: the page handles a sample, and the cockpit commits it, in
  // the task that delivers it. A change after that task is the page's own clock moving.
  let pending = null;
  if (measureSamples) {
    const parse = JSON.parse;
    JSON.parse = function (text, reviver) {
      if (
        typeof text === "string" && text.length < 4096 && text.includes('"kind":"value"') &&
        /"characteristic":"[^"]*2ad2/i.test(text)
      ) {
        const sample = { at: now() };
        probe.trainerSamples += 1;
        pending = sample;
        nextTask((ended) => {
          probe.handling.push(ended - sample.at);
          if (pending === sample) {
            pending = null;
            probe.unchanged += 1;
          }
        });
        setTimeout(() => {
          const quiet = now();
          afterPaint((painted) => probe.frameWaits.push(painted - quiet));
        }, 1000 / 8);
      }
      return parse.call(this, text, reviver);
    };
    new MutationObserver(() => {
      const sample = pending;
      if (sample === null) return;
      pending = null;
      afterPaint((painted) => probe.latencies.push(painted - sample.at));
    }).observe(document.getElementById("root"), {
      subtree: true, childList: true, characterData: true, attributes: true,
    });
  }
  const frame = (time) => {
    probe.frameTimes.push(time);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.__rideFramesProbe = probe;
`;

const COLLECT_PROBE = `
  const probe = window.__rideFramesProbe;
  return { ...probe, durationMs: performance.now() - probe.startedAt };
`;

function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

interface Drops {
  frameMs: number;
  dropped: number;
  perMinute: number;
  longestMs: number;
  /** When each dropped frame ended, in seconds from the probe's start. */
  droppedAt: number[];
}

/** Dropped frames: intervals over 1.5 x the display's frame interval (the median interval). */
function droppedFrames(report: ProbeReport): Drops {
  const intervals = report.frameTimes.slice(1).map((t, i) => t - report.frameTimes[i]!);
  if (intervals.length < 100) throw new Error(`only ${intervals.length} animation frames ran`);
  const frameMs = quantile(intervals, 0.5);
  const long = intervals.flatMap((d, i) => (d > DROPPED_FRAME_FACTOR * frameMs ? [i] : []));
  return {
    frameMs,
    dropped: long.length,
    perMinute: long.length / (report.durationMs / 60_000),
    longestMs: Math.max(...intervals),
    droppedAt: long.map((i) => (report.frameTimes[i + 1]! - report.startedAt) / 1000),
  };
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const ms = (value: number) => `${value.toFixed(1)} ms`;
const seconds = (values: readonly number[]) =>
  values.length === 0 ? "none" : values.map((t) => `${t.toFixed(1)} s`).join(", ");

const app = await startRideApp("happy-ride");

afterAll(async () => {
  await app.stop();
});

async function atRest(): Promise<ProbeReport> {
  await app.session.navigate(`${ORIGIN}/preflight/${STARTER_VERSION_ID}`);
  if (!(await app.waitForText("Buscar trainer", 15_000)))
    throw new Error(`the pre-ride checks did not open:\n${await app.text()}`);
  await app.session.execute(INSTALL_PROBE, [false]);
  await sleep(REST_MS);
  return app.session.execute<ProbeReport>(COLLECT_PROBE);
}

async function riding(): Promise<ProbeReport> {
  await pairSimulatedTrainer(app);
  await countDownToRide(app);
  await app.session.execute(INSTALL_PROBE, [true]);
  await sleep(RIDE_MS);
  const report = await app.session.execute<ProbeReport>(COLLECT_PROBE);
  const text = await app.text();
  if (!text.includes("Rodando")) throw new Error(`the ride did not keep running:\n${text}`);
  return report;
}

function judge(rest: ProbeReport, ride: ProbeReport): string[] {
  const failures: string[] = [];
  const rate = ride.trainerSamples / (ride.durationMs / 1000);
  if (Math.abs(rate - SAMPLES_PER_SECOND) > 0.5)
    failures.push(`trainer samples arrived at ${rate.toFixed(2)} Hz, not ${SAMPLES_PER_SECOND}`);
  if (ride.latencies.length < ride.trainerSamples * 0.5)
    throw new Error(
      `only ${ride.latencies.length} of ${ride.trainerSamples} samples changed the page`,
    );
  const latencyMedian = quantile(ride.latencies, 0.5);
  const latencyP99 = quantile(ride.latencies, 0.99);
  const waitMedian = quantile(ride.frameWaits, 0.5);
  const waitP99 = quantile(ride.frameWaits, 0.99);
  const riding = droppedFrames(ride);
  const resting = droppedFrames(rest);
  console.log(
    [
      `${(ride.durationMs / 1000).toFixed(0)} s of riding: ${ride.trainerSamples} trainer samples (${rate.toFixed(2)} Hz), ` +
        `${ride.latencies.length} painted, ${ride.unchanged} changed nothing on the page`,
      `  sample arrival to painted cockpit frame   median ${ms(latencyMedian)}  p99 ${ms(latencyP99)}`,
      `  sample arrival to the page's next task    median ${ms(quantile(ride.handling, 0.5))}  p99 ${ms(quantile(ride.handling, 0.99))}`,
      `  plain frame wait between samples (baseline) median ${ms(waitMedian)}  p99 ${ms(waitP99)}`,
      `  cockpit frame / plain frame wait          median ${(latencyMedian / waitMedian).toFixed(2)} x  p99 ${(latencyP99 / waitP99).toFixed(2)} x`,
      `  cockpit frame p99 against ${LATENCY_TARGET_MS} ms           ${(latencyP99 / LATENCY_TARGET_MS).toFixed(2)} x (target under 1 x)`,
      `  dropped frames riding                     ${riding.dropped} in ${(ride.durationMs / 1000).toFixed(0)} s = ${riding.perMinute.toFixed(2)} per minute (frame ${ms(riding.frameMs)}, longest ${ms(riding.longestMs)}, ${ride.frameTimes.length} frames)`,
      `  dropped frames at rest (baseline)         ${resting.dropped} in ${(rest.durationMs / 1000).toFixed(0)} s = ${resting.perMinute.toFixed(2)} per minute (frame ${ms(resting.frameMs)}, longest ${ms(resting.longestMs)}, ${rest.frameTimes.length} frames)`,
      `  dropped frames at                         riding ${seconds(riding.droppedAt)}; at rest ${seconds(resting.droppedAt)}`,
      `  dropped per minute against ${DROPS_PER_MINUTE_TARGET}              ${(riding.perMinute / DROPS_PER_MINUTE_TARGET).toFixed(2)} x (target at most 1 x)`,
    ].join("\n"),
  );
  if (!(latencyP99 < LATENCY_TARGET_MS))
    failures.push(`p99 ${ms(latencyP99)} is not under ${LATENCY_TARGET_MS} ms`);
  if (!(riding.perMinute <= DROPS_PER_MINUTE_TARGET))
    failures.push(`${riding.perMinute.toFixed(2)} dropped frames per minute`);
  return failures;
}

describe("the ride screen in the real web view", () => {
  bench(
    `trainer samples at ${SAMPLES_PER_SECOND} Hz to painted cockpit frames, ${RIDE_MS / 1000} s of riding`,
    async () => {
      await setRiderFtp(app, 250);
      const rest = await atRest();
      const ride = await riding();
      const failures = judge(rest, ride);
      if (failures.length > 0) throw new Error(`ride frames: ${failures.join("; ")}`);
    },
    { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});
