import { afterEach, describe, expect, it, vi } from "vitest";
import { onThrowaway, signInWithin, TIMED_OUT } from "./throwaway-client";

afterEach(() => vi.useRealTimers());

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function fakeClient(options: { signOutThrows?: boolean; disposeThrows?: boolean } = {}) {
  const events: string[] = [];
  return {
    events,
    auth: {
      signOut: vi.fn(async (opts: { scope: "local" }) => {
        events.push(`signOut ${opts.scope}`);
        if (options.signOutThrows) throw new Error("offline");
      }),
    },
    dispose: vi.fn(() => {
      events.push("dispose");
      if (options.disposeThrows) throw new Error("gone");
    }),
  };
}

describe("signInWithin", () => {
  it.each([
    ["an answer", () => Promise.resolve({ data: { user: { id: "u" } }, error: null })],
    ["a rejection", () => Promise.reject(new Error("boom"))],
    [
      "a throw",
      () => {
        throw new Error("boom");
      },
    ],
  ])("turns %s into an answer", async (_name, fn) => {
    const { answer, late } = signInWithin(fn, 1000);
    const value = await answer;
    expect(value).toEqual(await late);
    if (value !== TIMED_OUT && value.data.user === null) {
      expect((value.error as Error).message).toBe("boom");
    }
  });

  it("answers TIMED_OUT after the limit and keeps the late result", async () => {
    vi.useFakeTimers();
    const slow = deferred<{ data: { user: null }; error: null }>();
    const { answer, late } = signInWithin(() => slow.promise, 50);
    vi.advanceTimersByTime(50);
    expect(await answer).toBe(TIMED_OUT);
    slow.resolve({ data: { user: null }, error: null });
    expect(await late).toEqual({ data: { user: null }, error: null });
  });
});

describe("onThrowaway", () => {
  const limits = { signInMs: 50, signOutMs: 50 };

  it("signs out locally and disposes at once when nothing is still running", async () => {
    const client = fakeClient({ signOutThrows: true, disposeThrows: true });
    const result = await onThrowaway(client, limits, async (run) => {
      const answer = await run(async () => ({ data: { user: null }, error: null }));
      client.events.push("body done");
      return answer;
    });
    expect(result).toEqual({ data: { user: null }, error: null });
    expect(client.events).toEqual(["body done", "signOut local", "dispose"]);
  });

  it("waits for a late request before tearing the client down", async () => {
    vi.useFakeTimers();
    const client = fakeClient();
    const slow = deferred<{ data: { user: null }; error: null }>();
    const done = onThrowaway(client, limits, async (run) => {
      const answer = run(() => slow.promise);
      await vi.advanceTimersByTimeAsync(50);
      return answer;
    });
    expect(await done).toBe(TIMED_OUT);
    expect(client.events).toEqual([]);
    slow.resolve({ data: { user: null }, error: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(client.events).toEqual(["signOut local", "dispose"]);
  });

  it("tears down even when the body throws", async () => {
    const client = fakeClient();
    await expect(
      onThrowaway(client, limits, async () => {
        throw new Error("body");
      }),
    ).rejects.toThrow("body");
    expect(client.events).toEqual(["signOut local", "dispose"]);
  });
});
