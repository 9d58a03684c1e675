// Throw-away backend clients: their sessions live in memory only, and each is signed out and
// disposed once its work is done, after any request that outlived its deadline has settled.
import { settleWithin, TIMED_OUT, type TimedOut } from "../../domain/async/deadlines";

export interface AuthAnswer {
  readonly data: { readonly user: unknown } & Record<string, unknown>;
  readonly error: unknown;
}

export interface LimitedAnswer<T> {
  /** The answer, or TIMED_OUT once `ms` have passed. */
  readonly answer: Promise<T | TimedOut>;
  /** The same answer without a limit. */
  readonly late: Promise<T>;
}

/** Runs `fn`; a rejection (or a throw) becomes an answer with no user and the error. */
export function signInWithin<T extends AuthAnswer>(
  fn: () => Promise<T>,
  ms: number,
): LimitedAnswer<T | AuthAnswer> {
  let late: Promise<T | AuthAnswer>;
  try {
    late = Promise.resolve(fn()).catch((error: unknown) => ({ data: { user: null }, error }));
  } catch (error) {
    late = Promise.resolve({ data: { user: null }, error });
  }
  return { answer: settleWithin(late, ms), late };
}

export interface ThrowawayClient {
  readonly auth: { signOut(options: { scope: "local" }): Promise<unknown> };
  dispose(): Promise<void> | void;
}

export interface ThrowawayLimits {
  readonly signInMs: number;
  readonly signOutMs: number;
}

export type ThrowawayRun<C> = <T extends AuthAnswer>(
  request: (client: C) => Promise<T>,
) => Promise<T | AuthAnswer | TimedOut>;

async function tearDown(client: ThrowawayClient, signOutMs: number): Promise<void> {
  try {
    await settleWithin(Promise.resolve(client.auth.signOut({ scope: "local" })), signOutMs);
  } catch {
    // a local sign-out of a client about to be dropped has nothing to report
  }
  try {
    await client.dispose();
  } catch {
    // same
  }
}

export async function onThrowaway<C extends ThrowawayClient, R>(
  client: C,
  limits: ThrowawayLimits,
  body: (run: ThrowawayRun<C>) => Promise<R>,
): Promise<R> {
  const running = new Set<Promise<unknown>>();
  const run: ThrowawayRun<C> = (request) => {
    const limited = signInWithin(() => request(client), limits.signInMs);
    running.add(limited.late);
    void limited.late.finally(() => running.delete(limited.late));
    return limited.answer;
  };
  try {
    return await body(run);
  } finally {
    if (running.size === 0) await tearDown(client, limits.signOutMs);
    else void Promise.allSettled([...running]).then(() => tearDown(client, limits.signOutMs));
  }
}

export { TIMED_OUT };
