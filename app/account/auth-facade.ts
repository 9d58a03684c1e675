// The process-wide account store: installed once at start-up, read by screens and by every part
// that needs the bound session. Before installation readers get the default snapshot and the
// actions do nothing.
import { useSyncExternalStore } from "react";
import type { AuthClient } from "./auth-client";
import { DEFAULT_AUTH_STATE, type AuthState } from "./auth-state";
import type { AuthStore, BoundSession } from "./auth-store";

let installed: AuthStore<AuthClient> | null = null;
/** Listeners that subscribed before installation, with their removal once moved to the store. */
const waiting = new Map<() => void, { remove: (() => void) | null }>();

export function initAuthStore<C extends AuthClient>(store: AuthStore<C>): AuthStore<C> {
  if (installed !== null) return installed as unknown as AuthStore<C>;
  installed = store as unknown as AuthStore<AuthClient>;
  const early = [...waiting];
  waiting.clear();
  for (const [listener, slot] of early) {
    slot.remove = store.subscribe(listener);
    listener();
  }
  return store;
}

export function subscribeAuth(listener: () => void): () => void {
  if (installed !== null) return installed.subscribe(listener);
  const slot: { remove: (() => void) | null } = { remove: null };
  waiting.set(listener, slot);
  return () => {
    waiting.delete(listener);
    slot.remove?.();
    slot.remove = null;
  };
}

export function authSnapshot(): AuthState {
  return installed?.getSnapshot() ?? DEFAULT_AUTH_STATE;
}

export function useAuth(): AuthState {
  return useSyncExternalStore(subscribeAuth, authSnapshot, authSnapshot);
}

export function boundAuthSession(): BoundSession<AuthClient> | null {
  return installed?.boundSession() ?? null;
}

export const authActions = {
  signIn: (email: string, password: string) =>
    installed?.signIn(email, password) ?? Promise.resolve(),
  signInWithGoogle: () => installed?.signInWithGoogle() ?? Promise.resolve(),
  signInWithApple: () => installed?.signInWithApple() ?? Promise.resolve(),
  requestEmailCode: (request: Parameters<AuthStore["requestEmailCode"]>[0]) =>
    installed?.requestEmailCode(request) ?? Promise.resolve(false),
  confirmEmailCode: (request: Parameters<AuthStore["confirmEmailCode"]>[0]) =>
    installed?.confirmEmailCode(request) ?? Promise.resolve(false),
  clearSignInNotice: () => installed?.clearSignInNotice(),
  signOut: () => installed?.signOut() ?? Promise.resolve(),
  changePassword: (current: string, next: string, repeat: string) =>
    installed?.changePassword(current, next, repeat) ?? Promise.resolve(),
  clearPasswordChange: () => installed?.clearPasswordChange(),
  deleteAccount: (method: unknown) => installed?.deleteAccount(method) ?? Promise.resolve(),
  clearAccountDeletion: () => installed?.clearAccountDeletion(),
  get passwordChange() {
    return authSnapshot().passwordChange;
  },
  get accountDeletion() {
    return authSnapshot().accountDeletion;
  },
};

/** Test seam: forgets the installed store. */
export function resetAuthFacadeForTests(): void {
  installed = null;
  waiting.clear();
}
