import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import { validateFitFile } from "../../../fit/fit-validator";
import { confirmationTargetWatts } from "../../../domain/ride-runtime";
import { FITNESS_MACHINE_CONTROL_POINT_UUID, SUPPORTED_POWER_RANGE_UUID } from "../../../ftms";
import { FakeTransport } from "../../../ftms/testing/fake-transport";
import { flush, TRAINER } from "../../../ftms/testing/session-setup";
import { rideRig, RAMP_120, SHORT_60, untilSettled } from "./testing/ride-rig";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a whole ride", () => {
  it.each([
    ["in ERG", true],
    ["without a trainer", false],
  ])("%s, finalized by the real finalizer into a valid FIT file", async (_name, trainer) => {
    const rig = await rideRig({ content: SHORT_60, trainer, realFinalizer: true });
    await rig.started();
    await rig.ride(62);
    await rig.controller.settled();
    const status = rig.rideStatus();
    expect(status).toMatchObject({ failure: null, persistence: "finalized" });
    const found = await rig.real!.finalizer.findRide(status.rideId!);
    if (!found.ok || found.value === null) return expect.unreachable("ride not stored");
    const read = await rig.real!.fitFiles.read(found.value);
    if (read.kind !== "intact") return expect.unreachable(read.kind);
    const summary = validateFitFile(read.bytes);
    expect(summary).toMatchObject({ ok: true, value: { recordCount: 60, ftpWatts: 200 } });
  });

  it("in ERG: control, start, targets on the ramp, completion, sealed and finalized", async () => {
    const rig = await rideRig({ content: SHORT_60 });
    await rig.started();
    expect(rig.engine()?.phase).toBe("riding");
    expect(rig.writes().slice(0, 3)).toEqual([[0x00], [0x07], [0x05, 100, 0]]);
    await rig.ride(62);
    await rig.controller.settled();
    expect(rig.engine()?.phase).toBe("finalized");
    expect(new Set(rig.targets())).toEqual(new Set([100, 150, 120]));
    expect(rig.finalizer.finalizePendingRide).toHaveBeenCalledTimes(1);
    const id = rig.finalizer.finalizePendingRide.mock.calls[0]![0];
    expect(rig.rideStatus()).toMatchObject({ persistence: "finalized", rideId: `ride-${id}` });
    expect(rig.runtime.rideActive).toHaveBeenCalledWith({ trainerless: false });
    expect(rig.diagnostics.map((d) => `${d.event}:${d.phase}`)).toEqual([
      "ride-state:riding",
      "ride-state:finalized",
      "ride-results:finalized",
    ]);
    expect(rig.rideStatus().busy).toBe(false);
    expect(rig.runtime.rideEnded).toHaveBeenCalledTimes(1);
    const entries = await rig.journal.journal.entries();
    const samples = entries.ok
      ? entries.value.filter((l) => l.effect.kind === "journalSample")
      : [];
    expect(
      samples.map((l) => l.effect.kind === "journalSample" && l.effect.activeSecondOrdinal),
    ).toEqual(Array.from({ length: 60 }, (_, i) => i));
  });

  it("without a trainer: no control point writes, the ride still finalizes", async () => {
    const rig = await rideRig({ trainer: false, content: SHORT_60 });
    await rig.started();
    expect(rig.engine()).toMatchObject({ phase: "riding", trainerless: true });
    await vi.advanceTimersByTimeAsync(61_000);
    await rig.controller.settled();
    expect(rig.writes()).toEqual([]);
    expect(rig.rideStatus().persistence).toBe("finalized");
    expect(rig.runtime.rideActive).toHaveBeenCalledWith({ trainerless: true });
  });
});

const PAUSE = [0x08, 0x02];
const STOP = [0x08, 0x01];

describe("start refusals leave no journal and no runtime", () => {
  it.each([
    ["10001 ms old", { clearedAtWallMs: -10_001 }],
    ["from the future", { clearedAtWallMs: 1 }],
    ["another content hash", { contentHash: "f".repeat(64) }],
    ["another workout version", { workoutVersionId: "0190a1b2-c3d4-7e5f-8a6b-000000000000" }],
    ["another first target", { firstTargetWatts: 101 }],
    ["another trainer generation", { generation: 99 }],
    [
      "an absurd power range",
      { range: { minimumWatts: 300, maximumWatts: 100, minimumIncrementWatts: 1 } },
    ],
    [
      "a zero power step",
      { range: { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 0 } },
    ],
  ] as const)("%s", async (_name, change) => {
    const rig = await rideRig();
    const clearance = rig.clear();
    const calls = rig.host.faults.calls.length;
    const edited = {
      ...clearance,
      ...("clearedAtWallMs" in change && { clearedAtWallMs: Date.now() + change.clearedAtWallMs }),
      ...("contentHash" in change && { contentHash: change.contentHash }),
      ...("workoutVersionId" in change && { workoutVersionId: change.workoutVersionId }),
      ...("firstTargetWatts" in change && { firstTargetWatts: change.firstTargetWatts }),
      trainer: {
        ...clearance.trainer!,
        ...("generation" in change && { connectionGeneration: change.generation }),
        ...("range" in change && {
          capabilities: { ...clearance.trainer!.capabilities, powerRange: change.range },
        }),
      },
    };
    rig.clear(edited);
    await rig.controller.start(rig.content);
    expect(rig.rideStatus().failure).toBe("preflight");
    expect(rig.engine()).toBeNull();
    expect(rig.host.faults.calls.slice(calls).filter((c) => c.op !== "readText")).toEqual([]);
    expect(rig.runtime.rideActive).not.toHaveBeenCalled();
    expect(rig.writes()).toEqual([]);
  });

  it("a clearance exactly 10000 ms old still starts", async () => {
    const rig = await rideRig();
    rig.clear({ clearedAtWallMs: Date.now() - 10_000 });
    const starting = rig.controller.start(rig.content);
    expect(rig.controller.start(rig.content)).toBe(starting);
    expect(rig.controller.isActive()).toBe(true);
    expect(rig.rideStatus().busy).toBe(true);
    await starting;
    await rig.controller.settled();
    expect(rig.engine()?.phase).toBe("riding");
    expect(rig.rideStatus().busy).toBe(false);
  });
});

describe("rollback at every start step", () => {
  it.each([
    ["the journal cannot start", "recording", "journal"],
    ["control is refused", "trainer", "refuse"],
    ["the control point stays silent", "trainer", "silent"],
    ["the background runtime fails", "runtime", "runtime"],
    ["the rider ends during the start", "preflight", "end"],
  ] as const)(
    "%s: failure %s, journal gone, cockpit reset, runtime ended",
    async (_n, kind, how) => {
      const rig = await rideRig();
      if (how === "journal") rig.host.faults.crashAt(rig.host.faults.calls.length + 1);
      if (how === "refuse") rig.ble.t.controlPoint = (b) => [0x80, b[0]!, b[0] === 0 ? 0x05 : 0x01];
      if (how === "silent") rig.ble.t.controlPoint = () => null;
      if (how === "end") rig.ble.t.controlPoint = (b) => (b[0] === 0 ? null : [0x80, b[0]!, 0x01]);
      if (how === "runtime") rig.runtime.rideActive.mockRejectedValueOnce(new Error("no"));
      rig.clear();
      const starting = rig.controller.start(rig.content);
      if (how === "end") {
        // Abandoned while control is being requested.
        while (rig.writes().length === 0) await flush();
        await rig.controller.dispatch({ kind: "requestEnd" });
      }
      await untilSettled(starting);
      await untilSettled(rig.controller.settled());
      expect(rig.rideStatus().failure).toBe(kind);
      expect(rig.engine()).toBeNull();
      expect(rig.store.getSnapshot().engine).toBeNull();
      expect(rig.controller.isActive()).toBe(false);
      if (how !== "journal") {
        const pending = await untilSettled(rig.journal.another().recoverRecording());
        expect(pending).toEqual({ ok: true, value: null });
        expect(rig.runtime.rideEnded).toHaveBeenCalled();
      }
      expect(rig.targets()).toEqual([]);
      expect(rig.getClearance()).toBeNull();
    },
  );

  it("a first target that changed since the checks fails before the journal or runtime", async () => {
    const rig = await rideRig();
    const calls = rig.host.faults.calls.length;
    await rig.started({ firstTargetWatts: 140 });
    expect(rig.rideStatus().failure).toBe("preflight");
    expect(rig.host.faults.calls.length).toBe(calls);
    expect(rig.runtime.rideActive).not.toHaveBeenCalled();
    expect(rig.runtime.rideEnded).not.toHaveBeenCalled();
  });
});

describe("intents", () => {
  it.each([
    [200, 1],
    [300, 2],
  ])("two intensity changes %d ms apart apply %d time(s)", async (gap, applied) => {
    const rig = await rideRig();
    await rig.started();
    await rig.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    await vi.advanceTimersByTimeAsync(gap);
    await rig.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    expect(rig.engine()?.intensityPercent).toBe(100 + 5 * applied);
  });

  it("a seek applies only to the tick its preview shows", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(3);
    await rig.controller.dispatch({ kind: "seekTo", tick: 60 });
    expect(rig.engine()?.skips).toEqual([]);
    await rig.controller.dispatch({ kind: "previewSeek", tick: 60 });
    await rig.controller.dispatch({ kind: "seekTo", tick: 61 });
    expect(rig.engine()?.skips).toEqual([]);
    await rig.controller.dispatch({ kind: "seekTo", tick: 60 });
    expect(rig.engine()?.skips.length).toBe(1);
  });

  it("a confirmation quoting a stale target is refused before the engine sees it", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(2);
    await rig.controller.dispatch({ kind: "manualPause" });
    await rig.controller.dispatch({ kind: "requestResume" });
    const before = rig.engine();
    await rig.controller.dispatch({ kind: "confirmResume", expectedTargetWatts: 95 });
    expect(rig.rideStatus().failure).toBe("target-changed");
    expect(rig.engine()).toBe(before);
  });
});

const afterIndex = (writes: number[][], from: number) => writes.slice(from);
const has = (writes: number[][], bytes: number[]) =>
  writes.some((w) => w.length === bytes.length && w.every((b, i) => b === bytes[i]));

describe("landing after a re-entry countdown", () => {
  it("on a ramp, 900 ms into a second and advanced after the second closed, lands", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(61);
    await rig.controller.dispatch({ kind: "requestErgOff" });
    // 62.9 s into the ride: the countdown ends 900 ms into a second, the next advance falls past it.
    await rig.ride(1);
    rig.pedal();
    await vi.advanceTimersByTimeAsync(900);
    await rig.controller.dispatch({ kind: "requestErgOn" });
    expect(rig.engine()?.activeMsIntoSecond).toBe(900);
    const quote = confirmationTargetWatts(rig.engine()!);
    await rig.controller.dispatch({ kind: "confirmErgOn", expectedTargetWatts: quote });
    await rig.ride(3);
    // The countdown ends now; the next advance comes from the 250 ms clock, past a second's end.
    await vi.advanceTimersByTimeAsync(200);
    expect(rig.rideStatus().failure).toBeNull();
    expect(rig.engine()?.phase).toBe("riding");
    expect(rig.targets()).toContain(quote);
  });
});

describe("targets the trainer cannot encode", () => {
  it("are clamped into its range and snapped to its step; the journal keeps the plan", async () => {
    const transport = new FakeTransport();
    // 50..350 W by 5 W.
    transport.reads.set(SUPPORTED_POWER_RANGE_UUID, [50, 0, 0x5e, 0x01, 5, 0]);
    const content = contentOf([
      [3, 0, 0],
      [3, 51, 51],
      [3, 200, 200],
    ]);
    const rig = await rideRig({ transport, content });
    await rig.started();
    await rig.ride(10);
    await rig.controller.settled();
    expect(rig.rideStatus()).toMatchObject({ failure: null, persistence: "finalized" });
    expect([...new Set(rig.targets())]).toEqual([50, 100, 350]);
    const entries = await rig.journal.journal.entries();
    const planned = entries.ok
      ? entries.value.flatMap((l) =>
          l.effect.kind === "journalSample" ? [l.effect.targetWatts] : [],
        )
      : [];
    expect(new Set(planned)).toEqual(new Set([0, 102, 400]));
  });
});

describe("trainer trouble", () => {
  it("a safety-key stop fails the ride: reconnecting, a stop, and a disconnect when the stop fails", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(3);
    rig.ble.t.controlPoint = (b) => [0x80, b[0]!, b[0] === 0x08 ? 0x04 : 0x01];
    const from = rig.writes().length;
    rig.status([0x03]);
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().failure).toBe("trainer");
    expect(rig.engine()?.phase).toBe("reconnecting");
    expect(has(afterIndex(rig.writes(), from), STOP)).toBe(true);
    expect(rig.ble.session.state().trainer).toBe("idle");
  });

  it("a refused target fails the ride with trainer and stops it", async () => {
    const rig = await rideRig();
    rig.ble.t.controlPoint = (b) => [0x80, b[0]!, b[0] === 0x05 ? 0x03 : 0x01];
    await rig.started();
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().failure).toBe("trainer");
    expect(rig.engine()?.phase).toBe("reconnecting");
    expect(has(rig.writes(), STOP)).toBe(true);
  });

  it("lost mid-interval and back on a newer generation: control again, then the controller's pause", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(70);
    const generation = rig.engine()!.connectionGeneration;
    const from = rig.writes().length;
    rig.ble.t.drop(TRAINER.id);
    await flush();
    expect(rig.engine()).toMatchObject({ phase: "reconnecting", trainerConnected: false });
    await untilSettled(
      (async () => {
        while (rig.engine()!.connectionGeneration === generation)
          await vi.advanceTimersByTimeAsync(250);
      })(),
    );
    await untilSettled(rig.controller.settled());
    const after = afterIndex(rig.writes(), from);
    expect(after[0]).toEqual([0x00]);
    expect(has(after, PAUSE)).toBe(true);
    expect(rig.engine()).toMatchObject({ phase: "reconnecting", controlGranted: true });
    // The rider resumes on the new connection.
    await rig.controller.dispatch({ kind: "requestResume" });
    const quote = confirmationTargetWatts(rig.engine()!);
    const sent = rig.targets().length;
    await rig.controller.dispatch({ kind: "confirmResume", expectedTargetWatts: quote });
    await rig.ride(4);
    expect(rig.engine()?.phase).toBe("riding");
    expect(rig.targets()[sent]).toBe(quote);
    const seconds = rig.engine()!.activeWorkoutSeconds;
    await rig.ride(60);
    await rig.controller.settled();
    expect(rig.rideStatus().persistence).toBe("finalized");
    const entries = await rig.journal.journal.entries();
    const ordinals = entries.ok
      ? entries.value.flatMap((l) =>
          l.effect.kind === "journalSample" ? [l.effect.activeSecondOrdinal] : [],
        )
      : [];
    expect(seconds).toBeGreaterThan(70);
    expect(ordinals).toEqual(Array.from({ length: 120 }, (_, i) => i));
  });

  it("a stale re-pause never reaches a trainer the engine is riding again", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(5);
    await rig.controller.dispatch({ kind: "manualPause" });
    await rig.controller.settled();
    // Leaving ERG before the re-pause is held open until the rider has resumed.
    let hold = true;
    rig.ble.t.controlPoint = (b) => (b[0] === 0x11 && hold ? null : [0x80, b[0]!, 0x01]);
    const from = rig.writes().length;
    rig.ble.t.drop(TRAINER.id);
    const generation = rig.engine()!.connectionGeneration;
    await untilSettled(
      (async () => {
        while (
          !has(afterIndex(rig.writes(), from), [0x00]) ||
          rig.engine()!.connectionGeneration === generation
        )
          await vi.advanceTimersByTimeAsync(50);
      })(),
    );
    while (
      !rig
        .writes()
        .slice(from)
        .some((w) => w[0] === 0x11)
    )
      await vi.advanceTimersByTimeAsync(50);
    hold = false;
    const sent = rig.targets().length;
    void rig.controller.dispatch({ kind: "requestResume" });
    await flush();
    const quote = confirmationTargetWatts(rig.engine()!);
    void rig.controller.dispatch({ kind: "confirmResume", expectedTargetWatts: quote });
    await vi.advanceTimersByTimeAsync(3100);
    rig.ble.t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x11, 0x01]);
    await rig.ride(3);
    await untilSettled(rig.controller.settled());
    expect(rig.engine()?.phase).toBe("riding");
    expect(has(afterIndex(rig.writes(), from), PAUSE)).toBe(false);
    expect(rig.targets()[sent]).toBe(quote);
  });
});

const sampleOrdinals = async (rig: Awaited<ReturnType<typeof rideRig>>) => {
  const entries = await rig.journal.journal.entries();
  return entries.ok
    ? entries.value.flatMap((l) =>
        l.effect.kind === "journalSample" ? [l.effect.activeSecondOrdinal] : [],
      )
    : [];
};

describe("a recording failure is sticky", () => {
  it.each([
    ["saving", { kind: "endChoice", choice: "save-ended-early" } as const, "failed"],
    ["discarding", { kind: "endChoice", choice: "discard" } as const, "discarded"],
  ])("a stalled append: only ending intents pass; %s ends %s", async (_n, choice, persistence) => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(3);
    const appended = rig.host.faults.calls.filter((c) => c.op === "append").length;
    for (let n = 1; n <= 40; n += 1) rig.host.faults.failNth("append", appended + n);
    await rig.ride(12);
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().failure).toBe("recording");
    const intensity = rig.engine()!.intensityPercent;
    await rig.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    await rig.controller.dispatch({ kind: "requestResume" });
    expect(rig.engine()!.intensityPercent).toBe(intensity);
    // A later trainer trouble is still reported as the recording's.
    rig.status([0x01]);
    expect(rig.rideStatus().failure).toBe("recording");
    await rig.controller.dispatch({ kind: "requestEnd" });
    expect(rig.engine()?.phase).toBe("ending");
    await rig.controller.dispatch(choice);
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().persistence).toBe(persistence);
    expect(rig.finalizer.finalizePendingRide).not.toHaveBeenCalled();
    expect(rig.runtime.rideEnded).toHaveBeenCalledTimes(1);
  });
});

describe("ending and results", () => {
  it("the notification's stop ends early and keeps every acknowledged second", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(20);
    rig.controller.stopFromNotification();
    await untilSettled(rig.controller.settled());
    expect(rig.engine()).toMatchObject({ phase: "finalized", outcome: "ended_early" });
    expect(rig.rideStatus().persistence).toBe("finalized");
    expect(await sampleOrdinals(rig)).toEqual(Array.from({ length: 20 }, (_, i) => i));
    expect(has(rig.writes(), STOP)).toBe(true);
  });

  it("the notification's stop before any active second discards the ride", async () => {
    const rig = await rideRig();
    await rig.started();
    rig.controller.stopFromNotification();
    await untilSettled(rig.controller.settled());
    expect(rig.engine()?.phase).toBe("discarded");
    expect(rig.rideStatus().persistence).toBe("discarded");
  });

  it("a finalizer failure leaves the ride sealed, and retrying finalizes it", async () => {
    let fail = true;
    const rig = await rideRig({
      content: contentOf([[5, 50, 50]]),
      finalize: async (id) =>
        fail ? { kind: "failed", reason: "io" } : { kind: "finalized", rideId: `ride-${id}` },
    });
    await rig.started();
    await rig.ride(6);
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().persistence).toBe("sealed");
    expect(rig.diagnostics.filter((d) => d.event === "ride-results").map((d) => d.results)).toEqual(
      ["io"],
    );
    fail = false;
    await rig.controller.retryResults();
    expect(rig.rideStatus().persistence).toBe("finalized");
    expect(rig.finalizer.finalizePendingRide).toHaveBeenCalledTimes(2);
    await rig.controller.retryResults();
    expect(rig.finalizer.finalizePendingRide).toHaveBeenCalledTimes(2);
  });

  it("teardown pauses, stops, closes and stops listening", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(5);
    const from = rig.writes().length;
    await untilSettled(rig.controller.teardown());
    expect(rig.engine()?.phase).toBe("manual-pause");
    expect(has(afterIndex(rig.writes(), from), STOP)).toBe(true);
    expect(rig.listeners()).toBe(0);
    const before = rig.engine();
    rig.pedal();
    await vi.advanceTimersByTimeAsync(2000);
    await rig.controller.dispatch({ kind: "requestResume" });
    expect(rig.engine()).toBe(before);
    await rig.controller.start(rig.content);
    expect(rig.engine()).toBe(before);
  });

  it("a trainer left holding resistance is released once per connection until a release succeeds", async () => {
    const rig = await rideRig({ content: contentOf([[5, 50, 50]]) });
    await rig.started();
    // Leaving ERG goes unanswered: the final stop is written but the trainer stays held.
    rig.ble.t.controlPoint = (b) => (b[0] === 0x11 ? null : [0x80, b[0]!, 0x01]);
    const from = rig.writes().length;
    await rig.ride(6);
    await untilSettled(rig.controller.settled());
    expect(rig.engine()?.phase).toBe("finalized");
    const requests = () => afterIndex(rig.writes(), from).filter((w) => w[0] === 0x00).length;
    expect(requests()).toBe(1);
    const reconnect = async () => {
      const generation = rig.link()!.connectionGeneration;
      rig.ble.t.drop(TRAINER.id);
      await untilSettled(
        (async () => {
          while (
            rig.link()!.connectionGeneration === generation ||
            rig.ble.session.state().trainer !== "ready"
          )
            await vi.advanceTimersByTimeAsync(250);
        })(),
      );
      await untilSettled(rig.controller.settled());
    };
    rig.ble.t.controlPoint = (b) => [0x80, b[0]!, 0x01];
    await reconnect();
    expect(requests()).toBe(2);
    await reconnect();
    expect(requests()).toBe(2);
    expect(rig.targets().length).toBeGreaterThan(0);
  });
});

const grades = (writes: number[][]) =>
  writes.filter((w) => w[0] === 0x11).map((w) => ((w[3]! | (w[4]! << 8)) << 16) >> 16);

describe("road grade with ERG off", () => {
  it("refuses a grade out of range or the wrong count; sends each segment's grade once; ERG on goes flat", async () => {
    const rig = await rideRig({ content: SHORT_60 });
    await rig.started();
    await rig.ride(2);
    expect(rig.controller.roadSupported()).toBe(true);
    rig.controller.enableRoad(SHORT_60.contentHash, [1, 2, -1]);
    expect(grades(rig.writes())).toEqual([]);
    await rig.controller.dispatch({ kind: "requestErgOff" });
    const from = rig.writes().length;
    rig.controller.enableRoad(SHORT_60.contentHash, [1, 2, 7]);
    rig.controller.enableRoad(SHORT_60.contentHash, [1, 2]);
    rig.controller.enableRoad(RAMP_120.contentHash, [1, 2, -1]);
    rig.controller.enableRoad(SHORT_60.contentHash, [1, Number.NaN, -1]);
    await flush();
    expect(grades(afterIndex(rig.writes(), from))).toEqual([]);
    rig.controller.enableRoad(SHORT_60.contentHash, [1, 2, -1]);
    await flush();
    const road = afterIndex(rig.writes(), from);
    expect(road[0]).toEqual([0x07]);
    expect(rig.controller.roadGrade()).toBe(1);
    await rig.ride(20);
    expect(grades(afterIndex(rig.writes(), from))).toEqual([100, 200]);
    expect(rig.controller.roadGrade()).toBe(2);
    await rig.controller.dispatch({ kind: "requestErgOn" });
    await flush();
    expect(grades(afterIndex(rig.writes(), from))).toEqual([100, 200, 0]);
    expect(rig.controller.roadGrade()).toBeNull();
  });

  it("a refused grade ends the road and fails the ride with trainer", async () => {
    const rig = await rideRig({ content: SHORT_60 });
    await rig.started();
    await rig.ride(1);
    await rig.controller.dispatch({ kind: "requestErgOff" });
    rig.ble.t.controlPoint = (b) => [0x80, b[0]!, b[0] === 0x11 ? 0x04 : 0x01];
    rig.controller.enableRoad(SHORT_60.contentHash, [1, 2, -1]);
    await untilSettled(rig.controller.settled());
    expect(rig.rideStatus().failure).toBe("trainer");
    expect(rig.controller.roadGrade()).toBeNull();
  });
});

describe("bad input", () => {
  const telemetry = (generation: number, receipt: number, powerWatts = 150) =>
    ({
      type: "trainer-telemetry",
      value: { powerWatts, cadenceRpm: 90 },
      receiptMonotonicMs: receipt,
      connectionGeneration: generation,
    }) as const;

  it("samples out of order, duplicated or from a stale generation leave the ride and its seconds whole", async () => {
    const rig = await rideRig({ content: SHORT_60 });
    await rig.started();
    await rig.ride(5);
    const generation = rig.engine()!.connectionGeneration;
    const t = Date.now();
    rig.inject(telemetry(generation, t - 3000));
    rig.inject(telemetry(generation, t));
    rig.inject(telemetry(generation, t));
    rig.inject(telemetry(generation - 1, t));
    rig.inject(telemetry(generation + 5, t));
    rig.inject({
      type: "connection",
      role: "trainer",
      status: "connected",
      connectionGeneration: generation - 1,
    });
    rig.inject({
      type: "trainer-status",
      value: { kind: "reset" },
      receiptMonotonicMs: t,
      connectionGeneration: generation - 1,
    });
    expect(rig.engine()).toMatchObject({ phase: "riding", connectionGeneration: generation });
    await rig.ride(60);
    await rig.controller.settled();
    expect(rig.rideStatus()).toMatchObject({ failure: null, persistence: "finalized" });
    expect(await sampleOrdinals(rig)).toEqual(Array.from({ length: 60 }, (_, i) => i));
  });

  it("negative power while coasting is dropped, and the trainer still counts as alive", async () => {
    const rig = await rideRig({ content: SHORT_60 });
    await rig.started();
    await rig.ride(2);
    await rig.ride(8, -6);
    expect(rig.engine()?.phase).toBe("riding");
    const entries = await rig.journal.journal.entries();
    const powers = entries.ok
      ? entries.value.flatMap((l) =>
          l.effect.kind === "journalSample" ? [l.effect.powerWatts ?? null] : [],
        )
      : [];
    expect(powers.slice(2, 10)).toEqual(Array(8).fill(null));
  });

  it("a trainer dropping in the middle of a control transaction cancels it and sends nothing stale", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(61);
    rig.ble.t.controlPoint = () => null;
    const from = rig.writes().length;
    void rig.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    await flush();
    // The new target is on the wire, unanswered, when the trainer goes.
    expect(afterIndex(rig.writes(), from).filter((w) => w[0] === 0x05).length).toBe(1);
    rig.ble.t.drop(TRAINER.id);
    rig.ble.t.controlPoint = (b) => [0x80, b[0]!, 0x01];
    await untilSettled(rig.controller.settled());
    expect(rig.engine()).toMatchObject({ phase: "reconnecting" });
    const after = afterIndex(rig.writes(), from);
    expect(after.filter((w) => w[0] === 0x05).length).toBe(1);
    expect(rig.rideStatus().failure).toBeNull();
  });

  it("a trainer whose range changes to an absurd one mid-ride is never sent a target", async () => {
    const rig = await rideRig();
    await rig.started();
    await rig.ride(3);
    const capabilities = rig.ble.session.capabilities()!;
    const from = rig.writes().length;
    vi.spyOn(rig.heard, "capabilities").mockReturnValue({
      ...capabilities,
      powerRange: { minimumWatts: 400, maximumWatts: 100, minimumIncrementWatts: 0 },
    });
    await rig.ride(65);
    await untilSettled(rig.controller.settled());
    expect(afterIndex(rig.writes(), from).filter((w) => w[0] === 0x05)).toEqual([]);
    expect(rig.rideStatus().failure).toBe("trainer");
    expect(rig.engine()?.phase).toBe("reconnecting");
  });
});
