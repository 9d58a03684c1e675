import { describe, expect, it, vi } from "vitest";
import { preflightCheck } from "./checks";
import { createPreflightStore } from "./preflight-store";

describe("preflight store", () => {
  it("merges a patch into a new snapshot and notifies every listener in order", () => {
    const store = createPreflightStore();
    const order: string[] = [];
    store.subscribe(() => order.push("a"));
    const stop = store.subscribe(() => order.push("b"));
    const before = store.getSnapshot();
    store.update({ workoutName: "Tempo", confirmed: true });
    const after = store.getSnapshot();
    expect(after).not.toBe(before);
    expect(after).toMatchObject({ workoutName: "Tempo", confirmed: true, trainerless: false });
    expect(after.checks).toBe(before.checks);
    expect(Object.isFrozen(after)).toBe(true);
    expect(order).toEqual(["a", "b"]);
    stop();
    store.update({ confirmed: false });
    expect(order).toEqual(["a", "b", "a"]);
  });

  it("replaces one check and leaves the others", () => {
    const store = createPreflightStore();
    const heard = vi.fn();
    store.subscribe(heard);
    const ftp = preflightCheck("ftp", "blocked", "no-ftp", "open-settings");
    store.check(ftp);
    expect(store.getCheck("ftp")).toBe(ftp);
    expect(store.checkStatus("ftp")).toBe("blocked");
    expect(store.checkStatus("content")).toBe("pending");
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("logs a generation change and the first hand-over, and nothing else", () => {
    const log = vi.fn();
    const store = createPreflightStore(log);
    store.update({ connectionGeneration: 2 });
    store.update({ connectionGeneration: 2, workoutName: "x" });
    store.update({ connectionGeneration: 5 });
    store.update({ connectionGeneration: null });
    store.update({ handedOver: true });
    store.update({ handedOver: true });
    store.update({ handedOver: false });
    expect(log.mock.calls.map(([line]) => line)).toEqual([
      "connectionGeneration null -> 2",
      "connectionGeneration 2 -> 5",
      "connectionGeneration 5 -> null",
      "handedOver",
    ]);
  });
});
