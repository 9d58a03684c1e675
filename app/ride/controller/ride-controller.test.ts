import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import { confirmationTargetWatts } from "../../../domain/ride-runtime";
import { FITNESS_MACHINE_CONTROL_POINT_UUID, SUPPORTED_POWER_RANGE_UUID } from "../../../ftms";
import { FakeTransport } from "../../../ftms/testing/fake-transport";
import { flush, TRAINER } from "../../../ftms/testing/session-setup";
import { rideRig, RAMP_120, SHORT_60, untilSettled } from "./testing/ride-rig";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a whole ride", () => {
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
    await rig.started({ clearedAtWallMs: Date.now() - 10_000 });
    expect(rig.engine()?.phase).toBe("riding");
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
