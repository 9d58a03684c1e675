import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flush } from "../../../ftms/testing/session-setup";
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
