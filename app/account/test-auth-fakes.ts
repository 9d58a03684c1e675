// Scripted backend clients and rider data for account store tests.
import type { AuthApi, AuthClient, AuthEventListener, SignInProvider } from "./auth-client";
import type { AccountRepository, AuthStoreDeps, DeletionOutcome } from "./auth-store";
import type { SessionStore } from "./secret-port";
import type { AuthAnswer } from "./throwaway-client";
import { mapPort, type MapPort } from "./test-secret-port";

export const ALICE = { id: "0b9d5b1e-6f1d-4c55-9a53-3c1a6d1b2a01", email: "alice@example.com" };
export const BOB = { id: "1c8e6c2f-7a2e-4d66-8b64-4d2b7e2c3b02", email: "bob@example.com" };
export const PASSWORD = "pedal-hard-42";

export function userRecord(account: { id: string; email: string }, providers = ["email"]) {
  return {
    id: account.id,
    email: account.email,
    email_confirmed_at: "2026-01-01T00:00:00Z",
    app_metadata: { providers },
  };
}

export const apiError = (status: number, code: string) => ({ name: "AuthApiError", status, code });

type Script = (args: unknown) => Promise<AuthAnswer> | AuthAnswer;

export interface FakeClient extends AuthClient {
  readonly storageKey: string;
  readonly calls: string[];
  emit(event: string, session: { user?: unknown } | null): void;
  disposed: boolean;
  refreshing: boolean;
}

export interface FakeBackend {
  readonly clients: FakeClient[];
  /** Overrides one auth call for every client made after this. */
  script(method: keyof AuthApi, answer: Script): void;
  /** Holds password sign-ins until the returned function is called. */
  holdSignIns(): () => void;
  createClient(storage: SessionStore, storageKey: string): FakeClient;
}

const session = (user: unknown) => ({ access_token: "eyJ0eXAiOiJsb2NhbCJ9.e30.aaaa", user });

export function fakeBackend(accounts: { id: string; email: string }[] = [ALICE, BOB]): FakeBackend {
  const clients: FakeClient[] = [];
  const scripts = new Map<string, Script>();
  const byEmail = (email: string) => accounts.find((a) => a.email === email);
  let held: Promise<void> = Promise.resolve();
  return {
    clients,
    script: (method, answer) => void scripts.set(method, answer),
    holdSignIns() {
      let release!: () => void;
      held = new Promise((resolve) => (release = resolve));
      return release;
    },
    createClient(storage, storageKey) {
      const listeners = new Set<AuthEventListener>();
      const calls: string[] = [];
      const signedIn = async (user: unknown): Promise<AuthAnswer> => {
        await storage.setItem(storageKey, JSON.stringify(session(user)));
        return { data: { user, session: session(user) }, error: null };
      };
      const run = (method: string, args: unknown, fallback: () => Promise<AuthAnswer>) => {
        calls.push(method);
        const scripted = scripts.get(method);
        return scripted ? Promise.resolve(scripted(args)) : fallback();
      };
      const fail = (status: number, code: string): Promise<AuthAnswer> =>
        Promise.resolve({ data: { user: null }, error: apiError(status, code) });
      const client: FakeClient = {
        storageKey,
        calls,
        disposed: false,
        refreshing: false,
        emit: (event, s) => listeners.forEach((l) => l(event, s)),
        dispose: async () => {
          client.disposed = true;
        },
        auth: {
          signInWithPassword: (args) =>
            run("signInWithPassword", args, async () => {
              await held;
              const account = byEmail(args.email);
              if (!account || args.password !== PASSWORD) return fail(400, "invalid_credentials");
              return signedIn(userRecord(account));
            }),
          setSession: (args) =>
            run("setSession", args, () => signedIn(userRecord(ALICE, ["google"]))),
          signInWithIdToken: (args) => run("signInWithIdToken", args, () => fail(400, "x")),
          signOut: (args) =>
            run("signOut", args, async () => {
              await storage.removeItem(storageKey);
              return { data: { user: null }, error: null };
            }),
          onAuthStateChange(listener) {
            listeners.add(listener);
            return { data: { subscription: { unsubscribe: () => listeners.delete(listener) } } };
          },
          startAutoRefresh: async () => {
            client.refreshing = true;
          },
          stopAutoRefresh: async () => {
            client.refreshing = false;
          },
          signUp: (args) =>
            run("signUp", args, async () => ({
              data: { user: { id: BOB.id }, session: null },
              error: null,
            })),
          resend: (args) =>
            run("resend", args, async () => ({ data: { user: null }, error: null })),
          resetPasswordForEmail: (args) =>
            run("resetPasswordForEmail", args, async () => ({ data: { user: null }, error: null })),
          verifyOtp: (args) =>
            run("verifyOtp", args, async () => {
              const account = byEmail(args.email)!;
              const user = userRecord(account);
              return { data: { user, session: { user } }, error: null };
            }),
          updateUser: (args) =>
            run("updateUser", args, async () => ({
              data: { user: userRecord(ALICE) },
              error: null,
            })),
        },
      };
      clients.push(client);
      return client;
    },
  };
}

export function fakeRider(initial: string | null = null) {
  let boundTo = initial;
  let ready = true;
  let failWrites = false;
  const listeners = new Set<() => void>();
  const repository: AccountRepository = {
    read: async () =>
      failWrites
        ? { ok: false, failure: { kind: "io" } as never }
        : { ok: true, value: boundTo === null ? null : { accountId: boundTo, boundAt: "t" } },
    bind: async (accountId) => {
      if (failWrites) return { ok: false, failure: { kind: "io" } as never };
      if (boundTo === null) {
        boundTo = accountId;
        return { ok: true, value: "bound" };
      }
      return { ok: true, value: boundTo === accountId ? "same" : "conflict" };
    },
  };
  const erased = { count: 0, answer: true };
  return {
    erased,
    boundTo: () => boundTo,
    setReady(value: boolean) {
      ready = value;
      listeners.forEach((l) => l());
    },
    failWrites: (value: boolean) => void (failWrites = value),
    port: {
      account: () => (ready ? repository : null),
      subscribe: (listener: () => void) => {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      erase: async () => {
        erased.count += 1;
        if (erased.answer) boundTo = null;
        return erased.answer;
      },
    },
  };
}

export function scriptedProvider(result: Awaited<ReturnType<SignInProvider["request"]>>) {
  const signals: AbortSignal[] = [];
  const provider: SignInProvider = {
    request: async (signal) => {
      signals.push(signal);
      return result;
    },
  };
  return { provider, signals };
}

let tokenCount = 0;
export function nextToken(): string {
  tokenCount += 1;
  return tokenCount.toString(16).padStart(32, "0");
}

export interface Harness {
  readonly backend: FakeBackend;
  readonly port: MapPort;
  readonly rider: ReturnType<typeof fakeRider>;
  readonly lines: string[];
  readonly deps: AuthStoreDeps<FakeClient>;
}

export function harness(
  options: {
    records?: Record<string, string>;
    boundTo?: string | null;
    deletion?: () => Promise<DeletionOutcome>;
    overrides?: Partial<AuthStoreDeps<FakeClient>>;
  } = {},
): Harness {
  const backend = fakeBackend();
  const port = mapPort(options.records);
  const rider = fakeRider(options.boundTo ?? null);
  const lines: string[] = [];
  return {
    backend,
    port,
    rider,
    lines,
    deps: {
      createClient: (storage, key) => backend.createClient(storage, key),
      port,
      baseKey: "velandro.auth.production",
      rider: rider.port,
      google: scriptedProvider({ kind: "cancelled" }).provider,
      apple: scriptedProvider({ kind: "cancelled" }).provider,
      lifecycle: { isActive: () => true, subscribe: () => () => {} },
      newToken: nextToken,
      nowIso: () => "2026-12-27T20:00:00.000Z",
      log: (line) => lines.push(line),
      deleteAccountWith: options.deletion ?? (async () => ({ kind: "cancelled" })),
      ...options.overrides,
    },
  };
}
