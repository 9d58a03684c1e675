// The single owner of the rider's backend session. Every sign-in or restored session is an
// epoch with its own client and vault keys; every step that waits re-checks, afterwards, that
// its epoch is still the current one in the phase it expects, so a late answer changes nothing.
import { settleWithin, TIMED_OUT } from "../../domain/async/deadlines";
import type { BindOutcome, AccountBinding } from "../../domain/documents/repositories";
import type { StoreResult } from "../../domain/documents/failures";
import type { DevLog } from "../config/dev-logger";
import {
  exchangeApple,
  exchangeGoogle,
  type AuthClient,
  type AuthSubscription,
  type ProviderResult,
  type SignInProvider,
} from "./auth-client";
import {
  googleSignInErrorOf,
  reauthErrorOf,
  signInErrorOf,
  TIMED_OUT_ERROR,
  updatePasswordErrorOf,
} from "./auth-errors";
import {
  accountOf,
  IDLE,
  initialAuthState,
  sameAccount,
  type AccountDeletion,
  type AuthAccount,
  type AuthState,
  type SignInKind,
} from "./auth-state";
import {
  confirmCode,
  MIN_PASSWORD_LENGTH,
  requestCode,
  type CodeConfirmation,
  type EmailCodeRequest,
} from "./email-codes";
import { errorName, type SecretPort, type SessionStore } from "./secret-port";
import { epochStorageKey } from "./session-keys";
import { createSessionPointer } from "./session-pointer";
import { createSessionStorage, memoryStorage } from "./session-storage";
import { onThrowaway, signInWithin, type AuthAnswer } from "./throwaway-client";

export const SIGN_IN_TIMEOUT_MS = 20_000;
export const SIGN_OUT_TIMEOUT_MS = 5_000;
export const DELETE_ROUND_TIMEOUT_MS = 30_000;
export const DELETE_RETRY_WAIT_MS = 1_000;

export interface AccountRepository {
  read(): Promise<StoreResult<AccountBinding | null>>;
  bind(accountId: string, boundAt: string): Promise<StoreResult<BindOutcome>>;
}

export interface RiderPort {
  account(): AccountRepository | null;
  subscribe(listener: () => void): () => void;
  erase(): Promise<boolean>;
}

export interface LifecyclePort {
  isActive(): boolean;
  subscribe(listener: () => void): () => void;
}

export type DeletionOutcome =
  | { readonly kind: "deleted" }
  | { readonly kind: "failed"; readonly reason: string }
  | { readonly kind: "cancelled" };

export interface DeletionRequest<C extends AuthClient> {
  readonly method: unknown;
  readonly session: C;
  readonly accountId: string;
  readonly throwaway: () => C;
  readonly google: SignInProvider | null;
  readonly apple: SignInProvider | null;
  readonly signal: AbortSignal;
  readonly requestMs: number;
  readonly roundMs: number;
  readonly waitMs: number;
}

export type DeleteAccountWith<C extends AuthClient> = (
  request: DeletionRequest<C>,
) => Promise<DeletionOutcome>;

export interface AuthStoreDeps<C extends AuthClient> {
  createClient(storage: SessionStore, storageKey: string): C;
  readonly port: SecretPort;
  readonly baseKey: string;
  readonly rider: RiderPort;
  readonly google: SignInProvider | null;
  readonly apple: SignInProvider | null;
  readonly lifecycle: LifecyclePort;
  newToken(): string;
  nowIso(): string;
  readonly log: DevLog;
  readonly deleteAccountWith: DeleteAccountWith<C>;
  readonly signInTimeoutMs?: number;
  readonly signOutTimeoutMs?: number;
  readonly deleteRetryWaitMs?: number;
}

export interface BoundSession<C> {
  readonly accountId: string;
  readonly client: C;
  isCurrent(): boolean;
}

export interface AuthStore<C extends AuthClient = AuthClient> {
  getSnapshot(): AuthState;
  subscribe(listener: () => void): () => void;
  start(): Promise<void>;
  boundSession(): BoundSession<C> | null;
  signIn(email: string, password: string): Promise<void>;
  signInWithGoogle(): Promise<void>;
  signInWithApple(): Promise<void>;
  requestEmailCode(request: EmailCodeRequest): Promise<boolean>;
  confirmEmailCode(request: CodeConfirmation): Promise<boolean>;
  clearSignInNotice(): void;
  signOut(): Promise<void>;
  changePassword(current: string, next: string, repeat: string): Promise<void>;
  clearPasswordChange(): void;
  deleteAccount(method: unknown): Promise<void>;
  clearAccountDeletion(): void;
  dispose(): void;
}

type Phase = "open" | "bound" | "ending" | "deleting" | "retired";
type EndReason =
  "expired" | "bindingWrite" | "conflict" | "refused" | "signOut" | "missing" | "deleted";

interface Epoch<C> {
  readonly token: string;
  readonly client: C;
  phase: Phase;
  committed: boolean;
  lost: boolean;
  user: AuthAccount | null;
  binding: Promise<void> | null;
  passwordUpdate: Promise<void> | null;
  subscription: AuthSubscription | null;
  session: BoundSession<C> | null;
}

const SIGNED_OUT_STATUSES = new Set(["signedOut", "sessionExpired", "bindingConflict"]);

/** The user of a stored session text, or null. */
function storedAccount(text: string | null): AuthAccount | null {
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === "object" && parsed !== null
      ? accountOf((parsed as { user?: unknown }).user)
      : null;
  } catch {
    return null;
  }
}

export function createAuthStore<C extends AuthClient>(deps: AuthStoreDeps<C>): AuthStore<C> {
  const signInMs = deps.signInTimeoutMs ?? SIGN_IN_TIMEOUT_MS;
  const signOutMs = deps.signOutTimeoutMs ?? SIGN_OUT_TIMEOUT_MS;
  const waitMs = deps.deleteRetryWaitMs ?? DELETE_RETRY_WAIT_MS;
  const limits = { signInMs, signOutMs };
  const { log, port, baseKey } = deps;
  const pointer = createSessionPointer(port, baseKey, log);
  const controller = new AbortController();
  const listeners = new Set<() => void>();
  const unsubscribes: (() => void)[] = [];
  let state = initialAuthState(deps.google !== null, deps.apple !== null);
  let disposed = false;
  let current: Epoch<C> | null = null;
  let starting: Promise<void> | null = null;

  function publish(patch: Partial<AuthState>): void {
    if (disposed) return;
    state = Object.freeze({ ...state, ...patch });
    for (const listener of [...listeners]) listener();
  }

  const live = (epoch: Epoch<C>): boolean =>
    !disposed && current === epoch && epoch.phase !== "retired";

  /** The epoch's vault storage; once the epoch is retired a late write of its client is dropped. */
  function epochStorage(epoch: () => Epoch<C> | null): SessionStore {
    const storage = createSessionStorage(port, log);
    return {
      getItem: (key) => storage.getItem(key),
      setItem: async (key, value) => {
        if (epoch()?.phase === "retired") return;
        await storage.setItem(key, value);
      },
      removeItem: (key) => storage.removeItem(key),
    };
  }

  function openEpoch(token: string, committed: boolean): Epoch<C> {
    let self: Epoch<C> | null = null;
    const client = deps.createClient(
      epochStorage(() => self),
      epochStorageKey(baseKey, token),
    );
    const epoch: Epoch<C> = {
      token,
      client,
      phase: "open",
      committed,
      lost: false,
      user: null,
      binding: null,
      passwordUpdate: null,
      subscription: null,
      session: null,
    };
    self = epoch;
    current = epoch;
    try {
      epoch.subscription = client.auth.onAuthStateChange((event, session) =>
        onAuthEvent(epoch, event, session),
      ).data.subscription;
    } catch (error) {
      log("auth start failed: " + errorName(error));
    }
    return epoch;
  }

  function onAuthEvent(epoch: Epoch<C>, event: string, session: { user?: unknown } | null) {
    if (event === "SIGNED_OUT") {
      if (epoch.phase === "ending" || epoch.phase === "deleting") epoch.lost = true;
      else void end(epoch, "expired");
      return;
    }
    if (event !== "TOKEN_REFRESHED" || !live(epoch)) return;
    const account = accountOf(session?.user);
    if (account === null || epoch.user === null || account.id !== epoch.user.id) return;
    if (sameAccount(account, epoch.user)) return;
    epoch.user = account;
    if (epoch.phase === "bound") publish({ account });
  }

  async function retire(epoch: Epoch<C>): Promise<void> {
    if (epoch.phase === "retired") return;
    epoch.phase = "retired";
    if (current === epoch) current = null;
    epoch.subscription?.unsubscribe();
    epoch.subscription = null;
    try {
      await epoch.client.dispose();
    } catch (error) {
      log("auth dispose failed: " + errorName(error));
    }
  }

  async function ticker(): Promise<void> {
    const epoch = current;
    if (epoch === null || !live(epoch) || epoch.phase !== "bound" || epoch.passwordUpdate) return;
    try {
      if (deps.lifecycle.isActive()) await epoch.client.auth.startAutoRefresh();
      else await epoch.client.auth.stopAutoRefresh();
    } catch (error) {
      log("auth ticker failed: " + errorName(error));
    }
  }

  async function stopRefresh(epoch: Epoch<C>): Promise<void> {
    try {
      await epoch.client.auth.stopAutoRefresh();
    } catch (error) {
      log("auth ticker failed: " + errorName(error));
    }
  }

  function bind(epoch: Epoch<C>): Promise<void> {
    if (epoch.binding) return epoch.binding;
    const running = runBinding(epoch).finally(() => {
      if (epoch.binding === running) epoch.binding = null;
    });
    epoch.binding = running;
    return running;
  }

  const stillOpen = (epoch: Epoch<C>) => live(epoch) && epoch.phase === "open";

  async function runBinding(epoch: Epoch<C>): Promise<void> {
    const user = epoch.user;
    if (user === null || !stillOpen(epoch)) return;
    const repository = deps.rider.account();
    if (repository === null) {
      if (state.status !== "loading" || state.account !== null)
        publish({ status: "loading", account: null });
      return;
    }
    const bound = await repository.bind(user.id, deps.nowIso());
    if (!stillOpen(epoch)) return;
    if (!bound.ok) return end(epoch, "bindingWrite");
    if (bound.value === "conflict") return end(epoch, "conflict");
    if (!epoch.committed) {
      const stored = storedAccount(await pointer.readSession(epoch.token));
      if (!stillOpen(epoch)) return;
      if (stored?.id !== user.id) return end(epoch, "bindingWrite");
      const committed = await pointer.commit(epoch.token);
      if (!stillOpen(epoch)) return;
      if (!committed.ok) return end(epoch, "bindingWrite");
      epoch.committed = true;
      if (committed.replaced !== null) void pointer.discard(committed.replaced);
    }
    epoch.phase = "bound";
    publish({ status: "signedIn", account: epoch.user, signingIn: null, notice: null });
    await ticker();
  }

  async function end(epoch: Epoch<C>, reason: EndReason, notice?: string): Promise<void> {
    if (!live(epoch) || epoch.phase === "ending") return;
    const previous = epoch.phase;
    epoch.phase = "ending";
    if (reason !== "signOut" && state.status === "signedIn")
      publish({ status: "loading", account: null });
    let released = true;
    if (epoch.committed) {
      released = await pointer.release(epoch.token);
      if (!released && reason === "signOut" && !epoch.lost) {
        if (current !== epoch || disposed) return;
        epoch.phase = previous;
        publish({ signingOut: false, notice: "signOutIncomplete" });
        await ticker();
        return;
      }
    }
    if (reason === "signOut") {
      try {
        await settleWithin(
          Promise.resolve(epoch.client.auth.signOut({ scope: "local" })),
          signOutMs,
        );
      } catch {
        // the local session goes with the epoch whatever the backend answered
      }
    }
    await retire(epoch);
    await pointer.discard(epoch.token);
    const erased = reason === "deleted" && released ? await deps.rider.erase() : false;
    publish({
      status:
        reason === "expired"
          ? "sessionExpired"
          : reason === "conflict"
            ? "bindingConflict"
            : "signedOut",
      notice:
        reason === "refused"
          ? (notice ?? "unavailable")
          : reason === "bindingWrite"
            ? "bindingWrite"
            : reason === "deleted"
              ? erased
                ? "accountDeleted"
                : "accountDeletedIncomplete"
              : null,
      account: null,
      signingIn: null,
      signingOut: false,
      passwordChange: IDLE,
      accountDeletion: IDLE,
    });
  }

  function begin(kind: SignInKind): boolean {
    if (disposed || state.signingIn !== null || !SIGNED_OUT_STATUSES.has(state.status))
      return false;
    publish({ signingIn: kind, notice: null });
    return true;
  }

  async function signInFresh(
    attempt: (client: C) => Promise<AuthAnswer>,
    mapping: (error: unknown) => string,
    expectedId?: string,
  ): Promise<void> {
    if (current !== null) await retire(current);
    if (disposed) return;
    const token = deps.newToken();
    const registered = await pointer.register(token);
    if (disposed) return;
    if (!registered) {
      publish({ signingIn: null, notice: "bindingWrite" });
      return;
    }
    const epoch = openEpoch(token, false);
    const answer = await signInWithin(() => attempt(epoch.client), signInMs).answer;
    if (!stillOpen(epoch)) return;
    if (answer === TIMED_OUT) return end(epoch, "refused", mapping(TIMED_OUT_ERROR));
    if (answer.error) return end(epoch, "refused", mapping(answer.error));
    const account = accountOf(answer.data.user);
    if (account === null || (expectedId !== undefined && account.id !== expectedId.toLowerCase()))
      return end(epoch, "refused", "unavailable");
    epoch.user = account;
    await bind(epoch);
  }

  async function providerSignIn(
    kind: "google" | "apple",
    provider: SignInProvider | null,
  ): Promise<void> {
    if (provider === null || !begin(kind)) return;
    let result: ProviderResult;
    try {
      result = await provider.request(controller.signal);
    } catch {
      result = { kind: "failed" };
    }
    if (disposed) return;
    const google = kind === "google";
    switch (result.kind) {
      case "cancelled":
        publish({ signingIn: null });
        return;
      case "unavailable":
        publish({ signingIn: null, notice: google ? "googleUnavailable" : "appleUnavailable" });
        return;
      case "failed":
        publish({ signingIn: null, notice: google ? "googleFailed" : "appleFailed" });
        return;
      default: {
        const exchange = google ? exchangeGoogle : exchangeApple;
        await signInFresh(
          (client) => exchange(client, result as Extract<ProviderResult, { kind: "session" }>),
          google ? googleSignInErrorOf : signInErrorOf,
        );
      }
    }
  }

  const throwaway = (suffix: string) => deps.createClient(memoryStorage(), baseKey + suffix);

  function boundEpoch(): Epoch<C> | null {
    const epoch = current;
    return epoch !== null && live(epoch) && epoch.phase === "bound" && epoch.user !== null
      ? epoch
      : null;
  }

  const stillBound = (epoch: Epoch<C>) => live(epoch) && epoch.phase === "bound";

  function publishPassword(epoch: Epoch<C>, change: AuthState["passwordChange"]): void {
    if (stillBound(epoch)) publish({ passwordChange: change });
  }

  async function startUp(): Promise<void> {
    unsubscribes.push(deps.lifecycle.subscribe(() => void ticker()));
    unsubscribes.push(
      deps.rider.subscribe(() => {
        const epoch = current;
        if (epoch !== null && stillOpen(epoch) && epoch.user !== null) void bind(epoch);
      }),
    );
    await pointer.load();
    await pointer.collect();
    if (disposed) return;
    const token = pointer.current();
    if (token === null) {
      publish({ status: "signedOut" });
      return;
    }
    const epoch = openEpoch(token, true);
    const account = storedAccount(await pointer.readSession(token));
    if (!stillOpen(epoch)) return;
    if (account === null) return end(epoch, "missing");
    epoch.user = account;
    await bind(epoch);
  }

  return {
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    start() {
      starting ??= startUp().catch((error: unknown) => {
        log("auth start failed: " + errorName(error));
        if (state.status === "loading") publish({ status: "signedOut" });
      });
      return starting;
    },
    boundSession() {
      const epoch = boundEpoch();
      if (epoch === null) return null;
      epoch.session ??= Object.freeze({
        accountId: epoch.user!.id,
        client: epoch.client,
        isCurrent: () => stillBound(epoch) && epoch.user !== null,
      });
      return epoch.session;
    },
    async signIn(email, password) {
      const trimmed = email.trim();
      if (trimmed === "" || password === "" || !begin("password")) return;
      await signInFresh(
        (client) => client.auth.signInWithPassword({ email: trimmed, password }),
        signInErrorOf,
      );
    },
    signInWithGoogle: () => providerSignIn("google", deps.google),
    signInWithApple: () => providerSignIn("apple", deps.apple),
    async requestEmailCode(request) {
      if (!begin("sendCode")) return false;
      if (request.purpose === "signup") {
        const repository = deps.rider.account();
        const binding = repository ? await repository.read() : null;
        if (disposed) return false;
        if (binding === null || !binding.ok) {
          publish({ signingIn: null, notice: "bindingWrite" });
          return false;
        }
        if (binding.value !== null) {
          publish({ signingIn: null, status: "bindingConflict" });
          return false;
        }
      }
      try {
        const notice = await onThrowaway(throwaway(".mail"), limits, (run) =>
          requestCode((request) => run((client) => request(client.auth)), request),
        );
        publish({ signingIn: null, notice });
        return notice === null;
      } catch {
        publish({ signingIn: null, notice: "emailUnavailable" });
        return false;
      }
    },
    async confirmEmailCode(request) {
      if (!begin("verifyCode")) return false;
      try {
        const outcome = await onThrowaway(throwaway(".confirmation"), limits, (run) =>
          confirmCode((call) => run((client) => call(client.auth)), request, controller.signal),
        );
        if (disposed) return false;
        if (outcome.kind !== "verified") {
          publish({ signingIn: null, notice: outcome.reason });
          return outcome.kind === "consumed";
        }
        const email = request.email.trim();
        await signInFresh(
          (client) => client.auth.signInWithPassword({ email, password: request.password }),
          signInErrorOf,
          outcome.id,
        );
        return true;
      } catch {
        publish({ signingIn: null, notice: "unavailable" });
        return false;
      }
    },
    clearSignInNotice() {
      if (state.signingIn === null && SIGNED_OUT_STATUSES.has(state.status) && state.notice)
        publish({ notice: null });
    },
    async signOut() {
      const epoch = current;
      if (epoch === null || !stillBound(epoch) || state.signingOut) return;
      publish({ signingOut: true, notice: null });
      await end(epoch, "signOut");
    },
    async changePassword(currentPassword, next, repeat) {
      const epoch = boundEpoch();
      const user = epoch?.user;
      if (!epoch || !user?.email || !user.hasPassword || state.passwordChange.kind === "saving")
        return;
      if (next.length < MIN_PASSWORD_LENGTH)
        return publishPassword(epoch, { kind: "failed", reason: "tooShort" });
      if (next !== repeat) return publishPassword(epoch, { kind: "failed", reason: "mismatch" });
      publishPassword(epoch, { kind: "saving" });
      if (epoch.passwordUpdate) {
        const earlier = await settleWithin(epoch.passwordUpdate, signInMs);
        if (earlier === TIMED_OUT)
          return publishPassword(epoch, { kind: "failed", reason: "unconfirmed" });
        if (!stillBound(epoch)) return;
      }
      const email = user.email;
      const check = await onThrowaway(throwaway(".verify"), limits, (run) =>
        run((client) => client.auth.signInWithPassword({ email, password: currentPassword })),
      );
      if (!stillBound(epoch)) return;
      if (check === TIMED_OUT) return publishPassword(epoch, { kind: "failed", reason: "offline" });
      if (check.error)
        return publishPassword(epoch, { kind: "failed", reason: reauthErrorOf(check.error) });
      if (accountOf(check.data.user)?.id !== user.id)
        return publishPassword(epoch, { kind: "failed", reason: "unconfirmed" });
      await stopRefresh(epoch);
      const update = signInWithin(() => epoch.client.auth.updateUser({ password: next }), signInMs);
      const inFlight = update.late.then(() => undefined);
      epoch.passwordUpdate = inFlight;
      void inFlight.then(() => {
        if (epoch.passwordUpdate === inFlight) epoch.passwordUpdate = null;
        void ticker();
      });
      const answer = await update.answer;
      if (answer === TIMED_OUT)
        return publishPassword(epoch, { kind: "failed", reason: "unconfirmed" });
      if (answer.error)
        return publishPassword(epoch, {
          kind: "failed",
          reason: updatePasswordErrorOf(answer.error),
        });
      publishPassword(epoch, { kind: "saved" });
    },
    clearPasswordChange() {
      if (state.passwordChange.kind !== "saving" && state.passwordChange.kind !== "idle")
        publish({ passwordChange: IDLE });
    },
    async deleteAccount(method) {
      const epoch = boundEpoch();
      if (
        epoch === null ||
        state.signingOut ||
        state.passwordChange.kind === "saving" ||
        epoch.passwordUpdate !== null
      )
        return;
      epoch.phase = "deleting";
      publish({ accountDeletion: { kind: "deleting" }, notice: null });
      await stopRefresh(epoch);
      let outcome: DeletionOutcome;
      try {
        outcome = await deps.deleteAccountWith({
          method,
          session: epoch.client,
          accountId: epoch.user!.id,
          throwaway: () => throwaway(".delete"),
          google: deps.google,
          apple: deps.apple,
          signal: controller.signal,
          requestMs: signInMs,
          roundMs: DELETE_ROUND_TIMEOUT_MS,
          waitMs,
        });
      } catch (error) {
        log("account deletion failed: " + errorName(error));
        outcome = { kind: "failed", reason: "unconfirmed" };
      }
      if (!live(epoch) || epoch.phase !== "deleting") return;
      if (outcome.kind === "deleted") return end(epoch, "deleted");
      if (epoch.lost) return end(epoch, "expired");
      epoch.phase = "bound";
      const deletion: AccountDeletion =
        outcome.kind === "failed" ? { kind: "failed", reason: outcome.reason } : IDLE;
      publish({ accountDeletion: deletion });
      await ticker();
    },
    clearAccountDeletion() {
      if (state.accountDeletion.kind === "failed") publish({ accountDeletion: IDLE });
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      controller.abort();
      void pointer.close();
      for (const unsubscribe of unsubscribes.splice(0)) unsubscribe();
      if (current !== null) void retire(current);
      listeners.clear();
    },
  };
}
