import { afterEach, describe, expect, it, vi } from "vitest";
import { createAuthStore } from "./auth-store";
import {
  ALICE,
  BOB,
  PASSWORD,
  apiError,
  harness,
  scriptedProvider,
  userRecord,
  type Harness,
} from "./test-auth-fakes";

const BASE = "velandro.auth.production";
const POINTER = `${BASE}.pointer`;
const OLD = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const STRAY = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const epochKey = (token: string) => `${BASE}.session.${token}`;
const storedSession = (account: { id: string; email: string }) =>
  JSON.stringify({ access_token: "eyJ0eXAiOiJsb2NhbCJ9.e30.aaaa", user: userRecord(account) });
const pointerOf = (h: Harness) => JSON.parse(h.port.records.get(POINTER) ?? "null");

async function started(h: Harness) {
  const store = createAuthStore(h.deps);
  await store.start();
  return store;
}

afterEach(() => vi.useRealTimers());

describe("start-up", () => {
  it("first start on a machine is signed out and writes nothing", async () => {
    const h = harness();
    const store = await started(h);
    expect(store.getSnapshot().status).toBe("signedOut");
    expect(h.port.records.size).toBe(0);
  });

  it("restores the current session and binds it", async () => {
    const h = harness({
      records: {
        [POINTER]: JSON.stringify({ current: OLD, garbage: [] }),
        [epochKey(OLD)]: storedSession(ALICE),
      },
      boundTo: ALICE.id,
    });
    const store = await started(h);
    expect(store.getSnapshot()).toMatchObject({
      status: "signedIn",
      account: { id: ALICE.id, email: ALICE.email, hasPassword: true },
    });
    expect(store.boundSession()?.accountId).toBe(ALICE.id);
    expect(h.backend.clients[0]!.storageKey).toBe(epochKey(OLD));
    expect(h.backend.clients[0]!.refreshing).toBe(true);
  });

  it("purges a token left between registration and commit; the previous session stays", async () => {
    const h = harness({
      records: {
        [POINTER]: JSON.stringify({ current: OLD, garbage: [STRAY] }),
        [epochKey(OLD)]: storedSession(ALICE),
        [epochKey(STRAY)]: storedSession(BOB),
        [`${epochKey(STRAY)}-user`]: "{}",
      },
      boundTo: ALICE.id,
    });
    const store = await started(h);
    expect(store.getSnapshot().status).toBe("signedIn");
    expect(pointerOf(h)).toEqual({ current: OLD, garbage: [] });
    expect(h.port.records.has(epochKey(STRAY))).toBe(false);
    expect(h.port.records.has(`${epochKey(STRAY)}-user`)).toBe(false);
  });

  it.each([
    ["a missing session", null],
    ["a corrupt session", "{not json"],
    ["a session whose user is not an account", JSON.stringify({ user: { id: "nope" } })],
  ])("%s ends signed out without a notice and frees the pointer", async (_name, text) => {
    const records: Record<string, string> = {
      [POINTER]: JSON.stringify({ current: OLD, garbage: [] }),
    };
    if (text !== null) records[epochKey(OLD)] = text;
    const h = harness({ records });
    const store = await started(h);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: null });
    expect(pointerOf(h)).toEqual({ current: null, garbage: [OLD] });
    expect(h.port.records.has(epochKey(OLD))).toBe(false);
  });

  it("an unreadable pointer reads as signed out", async () => {
    const h = harness({ records: { [POINTER]: "[]" } });
    const store = await started(h);
    expect(store.getSnapshot().status).toBe("signedOut");
    expect(h.lines).toContain("auth pointer unreadable: reads as signed out");
  });

  it("waits in loading while the rider store is not ready, then binds", async () => {
    const h = harness({
      records: {
        [POINTER]: JSON.stringify({ current: OLD, garbage: [] }),
        [epochKey(OLD)]: storedSession(ALICE),
      },
    });
    h.rider.setReady(false);
    const store = await started(h);
    expect(store.getSnapshot().status).toBe("loading");
    h.rider.setReady(true);
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("signedIn"));
    expect(h.rider.boundTo()).toBe(ALICE.id);
  });
});

describe("password sign-in and the first-account binding", () => {
  it("binds the machine's rider data to the first account and commits the token", async () => {
    const h = harness();
    const store = await started(h);
    await store.signIn(`  ${ALICE.email} `, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({
      status: "signedIn",
      signingIn: null,
      notice: null,
    });
    expect(h.rider.boundTo()).toBe(ALICE.id);
    const token = pointerOf(h).current as string;
    expect(token).toMatch(/^[0-9a-f]{32}$/);
    expect(pointerOf(h).garbage).toEqual([]);
    expect(JSON.parse(h.port.records.get(epochKey(token))!).user.id).toBe(ALICE.id);
  });

  it("a second account on the same machine is refused and its session discarded", async () => {
    const h = harness({ boundTo: ALICE.id });
    const store = await started(h);
    await store.signIn(BOB.email, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({ status: "bindingConflict", account: null });
    expect(store.boundSession()).toBeNull();
    const { current, garbage } = pointerOf(h);
    expect(current).toBeNull();
    expect(garbage).toHaveLength(1);
    expect(h.port.records.has(epochKey(garbage[0]))).toBe(false);
    // a sign-up code cannot create another account for this machine either
    expect(
      await store.requestEmailCode({
        purpose: "signup",
        email: "carol@example.com",
        password: PASSWORD,
        resend: false,
      }),
    ).toBe(false);
    expect(store.getSnapshot().status).toBe("bindingConflict");
  });

  it("a second sign-in replaces the first: the old token becomes garbage, its keys purged", async () => {
    const h = harness({
      records: {
        [POINTER]: JSON.stringify({ current: OLD, garbage: [] }),
        [epochKey(OLD)]: storedSession(ALICE),
      },
      boundTo: ALICE.id,
    });
    const store = await started(h);
    await store.signOut();
    await store.signIn(ALICE.email, PASSWORD);
    expect(store.getSnapshot().status).toBe("signedIn");
    expect(pointerOf(h).garbage).toEqual([OLD]);
    expect(h.port.records.has(epochKey(OLD))).toBe(false);
  });

  it.each([
    [
      "wrong password",
      () => ({ data: { user: null }, error: apiError(400, "invalid_credentials") }),
      "credentials",
    ],
    [
      "unconfirmed e-mail",
      () => ({ data: { user: null }, error: apiError(400, "email_not_confirmed") }),
      "notConfirmed",
    ],
    ["rate limit", () => ({ data: { user: null }, error: apiError(429, "x") }), "rateLimited"],
    [
      "network failure",
      () => ({ data: { user: null }, error: { name: "AuthRetryableFetchError", status: 0 } }),
      "offline",
    ],
    ["server fault", () => ({ data: { user: null }, error: apiError(503, "x") }), "unavailable"],
    ["no error and no user", () => ({ data: { user: null }, error: null }), "unavailable"],
    [
      "a user that is not an account",
      () => ({ data: { user: { id: "x" } }, error: null }),
      "unavailable",
    ],
    ["a rejection", () => Promise.reject(new TypeError("Network request failed")), "unavailable"],
  ])(
    "a refused sign-in (%s) shows its notice and leaves no session",
    async (_name, answer, notice) => {
      const h = harness();
      h.backend.script("signInWithPassword", answer as never);
      const store = await started(h);
      await store.signIn(ALICE.email, PASSWORD);
      expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice, signingIn: null });
      expect(h.rider.boundTo()).toBeNull();
      expect(pointerOf(h).current).toBeNull();
    },
  );

  it("a late answer after the time-out shows offline and changes nothing", async () => {
    vi.useFakeTimers();
    const h = harness();
    const release = h.backend.holdSignIns();
    const store = createAuthStore(h.deps);
    await store.start();
    const signingIn = store.signIn(ALICE.email, PASSWORD);
    await vi.advanceTimersByTimeAsync(20_000);
    await signingIn;
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "offline" });
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "offline" });
    expect(h.rider.boundTo()).toBeNull();
    expect(store.boundSession()).toBeNull();
    // the abandoned client's late session never reaches the vault
    expect([...h.port.records.keys()].filter((k) => k.includes(".session."))).toEqual([]);
  });

  it("a sign-in completing after dispose leaves no session behind", async () => {
    const h = harness();
    let answer!: (value: unknown) => void;
    h.backend.script(
      "signInWithPassword",
      () => new Promise((r) => (answer = r as never)) as never,
    );
    const store = await started(h);
    const signingIn = store.signIn(ALICE.email, PASSWORD);
    await vi.waitFor(() => expect(h.backend.clients).toHaveLength(1));
    store.dispose();
    answer({ data: { user: userRecord(ALICE) }, error: null });
    await signingIn;
    expect(store.boundSession()).toBeNull();
    expect(h.rider.boundTo()).toBeNull();
    expect(pointerOf(h).current).toBeNull();
    expect(h.backend.clients[0]!.disposed).toBe(true);
  });

  it("ignores blank credentials and a second sign-in while one runs", async () => {
    const h = harness();
    const store = await started(h);
    await store.signIn("   ", PASSWORD);
    await store.signIn(ALICE.email, "");
    expect(h.backend.clients).toHaveLength(0);
    const first = store.signIn(ALICE.email, PASSWORD);
    await store.signIn(BOB.email, PASSWORD);
    await first;
    expect(store.getSnapshot().account?.id).toBe(ALICE.id);
    expect(h.backend.clients).toHaveLength(1);
  });

  it.each([
    ["a failed registration", (h: Harness) => h.port.failWrites(POINTER, 1)],
    ["a failed binding write", (h: Harness) => h.rider.failWrites(true)],
    [
      "a failed commit",
      (h: Harness) => {
        // the registration write succeeds, the commit write fails
        let writes = 0;
        const write = h.port.setItemAsync.bind(h.port);
        h.port.setItemAsync = async (key, value) => {
          if (key === POINTER && ++writes === 2) throw new Error("storage");
          return write(key, value);
        };
      },
    ],
  ])("%s shows bindingWrite and leaves the rider signed out", async (_name, fail) => {
    const h = harness();
    const store = await started(h);
    fail(h);
    await store.signIn(ALICE.email, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "bindingWrite" });
    expect(store.boundSession()).toBeNull();
  });
});

describe("providers", () => {
  it.each([
    ["google", { kind: "cancelled" }, "signedOut", null],
    ["google", { kind: "unavailable" }, "signedOut", "googleUnavailable"],
    ["google", { kind: "failed" }, "signedOut", "googleFailed"],
    ["apple", { kind: "cancelled" }, "signedOut", null],
    ["apple", { kind: "unavailable" }, "signedOut", "appleUnavailable"],
    ["apple", { kind: "failed" }, "signedOut", "appleFailed"],
    ["google", { kind: "session", access_token: "h", refresh_token: "r" }, "signedIn", null],
    ["apple", { kind: "session", access_token: "h", refresh_token: "r" }, "signedIn", null],
  ] as const)("%s answering %j gives %s, notice %s", async (which, result, status, notice) => {
    const { provider, signals } = scriptedProvider(result);
    const h = harness({ overrides: { [which]: provider } });
    const store = await started(h);
    await (which === "google" ? store.signInWithGoogle() : store.signInWithApple());
    expect(store.getSnapshot()).toMatchObject({ status, notice, signingIn: null });
    expect(signals).toHaveLength(1);
    if (status === "signedIn") {
      expect(h.backend.clients[0]!.calls).toContain("setSession");
      expect(store.getSnapshot().account).toMatchObject({ hasGoogle: true, hasPassword: false });
    }
  });

  it.each([
    ["google", apiError(422, "signup_disabled"), "googleNoMatch"],
    ["apple", apiError(422, "signup_disabled"), "unavailable"],
    ["apple", apiError(400, "invalid_credentials"), "credentials"],
  ] as const)("a refused %s exchange maps %j to %s", async (which, error, notice) => {
    const { provider } = scriptedProvider({
      kind: "session",
      access_token: "h",
      refresh_token: "r",
    });
    const h = harness({ overrides: { [which]: provider } });
    h.backend.script("setSession", () => ({ data: { user: null }, error }));
    const store = await started(h);
    await (which === "google" ? store.signInWithGoogle() : store.signInWithApple());
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice });
  });

  it("without a provider nothing happens", async () => {
    const h = harness({ overrides: { google: null } });
    const store = await started(h);
    expect(store.getSnapshot().canUseGoogle).toBe(false);
    await store.signInWithGoogle();
    expect(store.getSnapshot().signingIn).toBeNull();
  });

  it("dispose aborts a provider sign-in's signal", async () => {
    let seen: AbortSignal | null = null;
    const h = harness({
      overrides: {
        google: {
          request: (signal) =>
            new Promise((resolve) => {
              seen = signal;
              signal.addEventListener("abort", () => resolve({ kind: "cancelled" }));
            }),
        },
      },
    });
    const store = await started(h);
    const running = store.signInWithGoogle();
    store.dispose();
    await running;
    expect(seen!.aborted).toBe(true);
  });
});

describe("session events and sign-out", () => {
  async function signedIn(h: Harness = harness()) {
    const store = await started(h);
    await store.signIn(ALICE.email, PASSWORD);
    return { h, store, client: h.backend.clients[0]! };
  }

  it("a refresh refused by the backend ends in sessionExpired", async () => {
    const { store, client } = await signedIn();
    client.emit("SIGNED_OUT", null);
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("sessionExpired"));
    expect(store.boundSession()).toBeNull();
    expect(client.disposed).toBe(true);
  });

  it.each([
    [
      "a changed e-mail updates the account",
      { ...userRecord(ALICE), email: "a2@example.com" },
      "a2@example.com",
    ],
    ["another account id is ignored", userRecord(BOB), ALICE.email],
  ])("TOKEN_REFRESHED: %s", async (_name, user, email) => {
    const { store, client } = await signedIn();
    const before = store.getSnapshot();
    client.emit("TOKEN_REFRESHED", { user });
    expect(store.getSnapshot().status).toBe("signedIn");
    expect(store.getSnapshot().account?.email).toBe(email);
    expect(before.account?.email).toBe(ALICE.email);
  });

  it("signs out locally, frees the pointer and purges the keys", async () => {
    const { h, store, client } = await signedIn();
    const token = pointerOf(h).current;
    await store.signOut();
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", signingOut: false });
    expect(client.calls).toContain("signOut");
    expect(pointerOf(h)).toEqual({ current: null, garbage: [token] });
    expect(h.port.records.has(epochKey(token))).toBe(false);
    expect(h.rider.boundTo()).toBe(ALICE.id);
  });

  it("a sign-out the vault refuses keeps the rider signed in with signOutIncomplete", async () => {
    const { h, store } = await signedIn();
    h.port.failWrites(POINTER, 1);
    await store.signOut();
    expect(store.getSnapshot()).toMatchObject({
      status: "signedIn",
      notice: "signOutIncomplete",
      signingOut: false,
    });
    expect(store.boundSession()?.isCurrent()).toBe(true);
  });

  it("refreshes on a timer only while the page is active", async () => {
    let active = true;
    const changes = new Set<() => void>();
    const h = harness({
      overrides: {
        lifecycle: {
          isActive: () => active,
          subscribe: (listener) => {
            changes.add(listener);
            return () => changes.delete(listener);
          },
        },
      },
    });
    const { store, client } = await signedIn(h);
    expect(client.refreshing).toBe(true);
    active = false;
    changes.forEach((listener) => listener());
    await vi.waitFor(() => expect(client.refreshing).toBe(false));
    active = true;
    changes.forEach((listener) => listener());
    await vi.waitFor(() => expect(client.refreshing).toBe(true));
    store.dispose();
    expect(changes.size).toBe(0);
  });

  it("clears a notice only while signed out and idle", async () => {
    const h = harness();
    const store = await started(h);
    await store.signIn(ALICE.email, "wrong-password-1");
    expect(store.getSnapshot().notice).toBe("credentials");
    store.clearSignInNotice();
    expect(store.getSnapshot().notice).toBeNull();
  });

  it("a bound session stops being current once signed out", async () => {
    const { store } = await signedIn();
    const bound = store.boundSession()!;
    await store.signOut();
    expect(bound.isCurrent()).toBe(false);
  });
});

describe("e-mail codes", () => {
  it.each([
    [
      "a sign-up code",
      { purpose: "signup", email: "c@example.com", password: PASSWORD, resend: false },
      true,
      null,
      "signUp",
    ],
    [
      "a resend",
      { purpose: "signup", email: "c@example.com", password: PASSWORD, resend: true },
      true,
      null,
      "resend",
    ],
    [
      "a reset code",
      { purpose: "recovery", email: "c@example.com" },
      true,
      null,
      "resetPasswordForEmail",
    ],
    ["a bad address", { purpose: "recovery", email: "nope" }, false, "invalidEmail", null],
    [
      "a short password",
      { purpose: "signup", email: "c@example.com", password: "short", resend: false },
      false,
      "passwordPolicy",
      null,
    ],
  ] as const)("%s", async (_name, request, sent, notice, call) => {
    const h = harness();
    const store = await started(h);
    expect(await store.requestEmailCode(request)).toBe(sent);
    expect(store.getSnapshot()).toMatchObject({ notice, signingIn: null });
    const throwaway = h.backend.clients[0]!;
    expect(throwaway.storageKey).toBe(`${BASE}.mail`);
    if (call) expect(throwaway.calls).toEqual([call, "signOut"]);
    expect(throwaway.disposed).toBe(true);
    expect([...h.port.records.keys()].filter((k) => k.includes(".mail"))).toEqual([]);
  });

  it("a verified code signs in with the password", async () => {
    const h = harness();
    const store = await started(h);
    const confirmed = await store.confirmEmailCode({
      purpose: "signup",
      email: ALICE.email,
      code: "123456",
      password: PASSWORD,
    });
    expect(confirmed).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", account: { id: ALICE.id } });
    expect(h.backend.clients[0]!.storageKey).toBe(`${BASE}.confirmation`);
  });

  it("a verified code whose sign-in lands in another account is refused with unavailable", async () => {
    const h = harness();
    h.backend.script("signInWithPassword", () => ({
      data: { user: userRecord(BOB) },
      error: null,
    }));
    const store = await started(h);
    await store.confirmEmailCode({
      purpose: "signup",
      email: ALICE.email,
      code: "123456",
      password: PASSWORD,
    });
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "unavailable" });
    expect(h.rider.boundTo()).toBeNull();
  });

  it.each([
    ["an expired code", apiError(403, "otp_expired"), "invalidCode"],
    ["a refused code", apiError(400, "bad"), "invalidCode"],
    ["a network failure", { name: "AuthRetryableFetchError", status: 0 }, "offline"],
  ])("%s is refused with its notice", async (_name, error, notice) => {
    const h = harness();
    h.backend.script("verifyOtp", () => ({ data: { user: null }, error }));
    const store = await started(h);
    expect(
      await store.confirmEmailCode({
        purpose: "signup",
        email: ALICE.email,
        code: "123456",
        password: PASSWORD,
      }),
    ).toBe(false);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice });
  });

  it("a sign-up code is refused when the binding cannot be read", async () => {
    const h = harness();
    const store = await started(h);
    h.rider.failWrites(true);
    expect(
      await store.requestEmailCode({
        purpose: "signup",
        email: "c@example.com",
        password: PASSWORD,
        resend: false,
      }),
    ).toBe(false);
    expect(store.getSnapshot().notice).toBe("bindingWrite");
  });
});

describe("password change and deletion", () => {
  async function signedIn(options: Parameters<typeof harness>[0] = {}) {
    const h = harness(options);
    const store = await started(h);
    await store.signIn(ALICE.email, PASSWORD);
    return { h, store, client: h.backend.clients[0]! };
  }

  it.each([
    ["short", PASSWORD, "short", "short", { kind: "failed", reason: "tooShort" }],
    [
      "mismatch",
      PASSWORD,
      "new-password-1",
      "new-password-2",
      { kind: "failed", reason: "mismatch" },
    ],
    [
      "wrong current",
      "wrong-one",
      "new-password-1",
      "new-password-1",
      { kind: "failed", reason: "current" },
    ],
    ["saved", PASSWORD, "new-password-1", "new-password-1", { kind: "saved" }],
  ])("%s", async (_name, current, next, repeat, result) => {
    const { store, client } = await signedIn();
    await store.changePassword(current, next, repeat);
    expect(store.getSnapshot().passwordChange).toEqual(result);
    if (result.kind === "saved") expect(client.calls).toContain("updateUser");
    store.clearPasswordChange();
    expect(store.getSnapshot().passwordChange).toEqual({ kind: "idle" });
  });

  it.each([
    ["same password", apiError(422, "same_password"), "same"],
    ["weak password", apiError(422, "weak_password"), "tooShort"],
    ["server fault", apiError(500, "weak_password"), "unconfirmed"],
  ])("an update refused for %s fails with %s", async (_name, error, reason) => {
    const { h, store } = await signedIn();
    h.backend.clients[0]!.auth.updateUser = async () => ({ data: { user: null }, error });
    await store.changePassword(PASSWORD, "new-password-1", "new-password-1");
    expect(store.getSnapshot().passwordChange).toEqual({ kind: "failed", reason });
  });

  it.each([
    ["deleted with the wipe", { kind: "deleted" }, true, "signedOut", "accountDeleted"],
    ["deleted, wipe failed", { kind: "deleted" }, false, "signedOut", "accountDeletedIncomplete"],
    ["failed", { kind: "failed", reason: "retry" }, true, "signedIn", null],
    ["cancelled", { kind: "cancelled" }, true, "signedIn", null],
  ] as const)("deletion %s", async (_name, outcome, wipes, status, notice) => {
    const { h, store } = await signedIn({ deletion: async () => outcome });
    h.rider.erased.answer = wipes;
    await store.deleteAccount("password");
    expect(store.getSnapshot()).toMatchObject({ status, notice });
    expect(h.rider.erased.count).toBe(outcome.kind === "deleted" ? 1 : 0);
    if (outcome.kind === "failed")
      expect(store.getSnapshot().accountDeletion).toEqual({ kind: "failed", reason: "retry" });
  });

  it("a session lost during deletion only marks the epoch; a failed deletion then expires", async () => {
    let finish!: (value: { kind: "failed"; reason: string }) => void;
    const { store, client } = await signedIn({
      deletion: () => new Promise((r) => (finish = r)),
    });
    const deleting = store.deleteAccount("password");
    await vi.waitFor(() => expect(finish).toBeDefined());
    expect(store.getSnapshot().accountDeletion.kind).toBe("deleting");
    client.emit("SIGNED_OUT", null);
    expect(store.getSnapshot().status).toBe("signedIn");
    finish({ kind: "failed", reason: "retry" });
    await deleting;
    expect(store.getSnapshot().status).toBe("sessionExpired");
  });

  it("a throwing deletion logs its name and fails unconfirmed", async () => {
    const { h, store } = await signedIn({
      deletion: () => Promise.reject(new RangeError("x")),
    });
    await store.deleteAccount("password");
    expect(h.lines).toContain("account deletion failed: RangeError");
    expect(store.getSnapshot().accountDeletion).toEqual({ kind: "failed", reason: "unconfirmed" });
  });
});
