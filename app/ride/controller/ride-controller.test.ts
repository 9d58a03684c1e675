import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flush } from "../../../ftms/testing/session-setup";
import { rideRig, RAMP_120, SHORT_60 } from "./testing/ride-rig";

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
