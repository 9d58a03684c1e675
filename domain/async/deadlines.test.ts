import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TIMED_OUT, settleWithin, withinCallDeadline } from "./deadlines";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const never = <T>() => new Promise<T>(() => {});

describe("settleWithin", () => {
  it("answers the value and clears the timer", async () => {
    await expect(settleWithin(Promise.resolve(4), 100)).resolves.toBe(4);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("lets a rejection through and clears the timer", async () => {
    await expect(settleWithin(Promise.reject(new Error("no")), 100)).rejects.toThrow("no");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("answers TIMED_OUT after ms", async () => {
    const answer = settleWithin(never<number>(), 100);
    await vi.advanceTimersByTimeAsync(99);
    let settled = false;
    void answer.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(answer).resolves.toBe(TIMED_OUT);
  });
});

describe("withinCallDeadline", () => {
  it("answers the task's value, clears the timer and detaches from the outer signal", async () => {
    const outer = new AbortController();
    const remove = vi.spyOn(outer.signal, "removeEventListener");
    await expect(withinCallDeadline(outer.signal, 100, "fallback", async () => 7)).resolves.toBe(7);
    expect(vi.getTimerCount()).toBe(0);
    expect(remove).toHaveBeenCalledWith("abort", expect.any(Function));
  });

  it("runs without an outer signal", async () => {
    await expect(withinCallDeadline(null, 100, "fallback", async () => "done")).resolves.toBe(
      "done",
    );
    expect(vi.getTimerCount()).toBe(0);
  });

  it("answers the fallback after ms and aborts the task's signal", async () => {
    let taskSignal: AbortSignal | undefined;
    const answer = withinCallDeadline(undefined, 100, "fallback", (signal) => {
      taskSignal = signal;
      return never<string>();
    });
    expect(taskSignal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    await expect(answer).resolves.toBe("fallback");
    expect(taskSignal?.aborted).toBe(true);
  });

  it("answers the fallback at once when the outer signal is already aborted", async () => {
    const outer = new AbortController();
    outer.abort();
    let taskSignal: AbortSignal | undefined;
    const answer = withinCallDeadline(outer.signal, 10_000, "fallback", (signal) => {
      taskSignal = signal;
      return never<string>();
    });
    await expect(answer).resolves.toBe("fallback");
    expect(taskSignal?.aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("answers the fallback when the outer signal aborts while the task runs", async () => {
    const outer = new AbortController();
    const answer = withinCallDeadline(outer.signal, 10_000, "fallback", () => never<string>());
    outer.abort();
    await expect(answer).resolves.toBe("fallback");
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ["rejects", () => Promise.reject(new Error("boom"))],
    [
      "throws before answering",
      () => {
        throw new Error("boom");
      },
    ],
  ])("answers the fallback when the task %s", async (_name, task) => {
    await expect(withinCallDeadline(undefined, 100, "fallback", task)).resolves.toBe("fallback");
    expect(vi.getTimerCount()).toBe(0);
  });
});
