// Promise deadlines for calls that must answer within a bounded time.

export const TIMED_OUT: unique symbol = Symbol("timed-out");
export type TimedOut = typeof TIMED_OUT;

/** The promise's outcome when it settles within `ms` (a rejection goes through), else TIMED_OUT. */
export function settleWithin<T>(promise: Promise<T>, ms: number): Promise<T | TimedOut> {
  return new Promise<T | TimedOut>((resolve, reject) => {
    const timer = setTimeout(() => resolve(TIMED_OUT), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/**
 * Runs `task` with a signal of its own that aborts when the outer signal does or when `ms` pass.
 * Answers the task's value, or `fallback` on rejection, deadline or abort; never rejects.
 */
export function withinCallDeadline<T, F>(
  signal: AbortSignal | null | undefined,
  ms: number,
  fallback: F,
  task: (signal: AbortSignal) => Promise<T>,
): Promise<T | F> {
  return new Promise<T | F>((resolve) => {
    const child = new AbortController();
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onOuterAbort = () => child.abort(signal?.reason);
    const finish = (value: T | F) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onOuterAbort);
      resolve(value);
    };
    child.signal.addEventListener("abort", () => finish(fallback), { once: true });
    if (signal?.aborted) child.abort(signal.reason);
    else signal?.addEventListener("abort", onOuterAbort, { once: true });
    if (!settled) timer = setTimeout(() => child.abort(), ms);
    let running: Promise<T>;
    try {
      running = Promise.resolve(task(child.signal));
    } catch {
      finish(fallback);
      return;
    }
    running.then(finish, () => finish(fallback));
  });
}
