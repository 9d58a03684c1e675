// The account as the store shows it, and the store's snapshot.
import { isRiderAccountId } from "../../domain/documents/names";

export interface AuthAccount {
  readonly id: string;
  readonly email: string | null;
  readonly hasPassword: boolean;
  readonly hasGoogle: boolean;
  readonly hasApple: boolean;
}

export type AuthStatus =
  "loading" | "signedIn" | "signedOut" | "sessionExpired" | "bindingConflict";
export type SignInKind = "password" | "google" | "apple" | "sendCode" | "verifyCode";

export type PasswordChange =
  | { readonly kind: "idle" }
  | { readonly kind: "saving" }
  | { readonly kind: "saved" }
  | { readonly kind: "failed"; readonly reason: string };

export type AccountDeletion =
  | { readonly kind: "idle" }
  | { readonly kind: "deleting" }
  | { readonly kind: "failed"; readonly reason: string };

export interface AuthState {
  readonly status: AuthStatus;
  readonly account: AuthAccount | null;
  readonly signingIn: SignInKind | null;
  readonly canUseGoogle: boolean;
  readonly canUseApple: boolean;
  readonly signingOut: boolean;
  readonly notice: string | null;
  readonly passwordChange: PasswordChange;
  readonly accountDeletion: AccountDeletion;
}

export const IDLE = Object.freeze({ kind: "idle" as const });

export function initialAuthState(canUseGoogle: boolean, canUseApple: boolean): AuthState {
  return Object.freeze({
    status: "loading",
    account: null,
    signingIn: null,
    canUseGoogle,
    canUseApple,
    signingOut: false,
    notice: null,
    passwordChange: IDLE,
    accountDeletion: IDLE,
  });
}

/** What readers get before a store is installed. */
export const DEFAULT_AUTH_STATE = initialAuthState(false, false);

/** The account of a backend user object, or null when its id is not an account id. */
export function accountOf(user: unknown): AuthAccount | null {
  if (typeof user !== "object" || user === null) return null;
  const { id, email, app_metadata } = user as Record<string, unknown>;
  if (typeof id !== "string") return null;
  const lowered = id.toLowerCase();
  if (!isRiderAccountId(lowered)) return null;
  const providers =
    typeof app_metadata === "object" && app_metadata !== null
      ? (app_metadata as Record<string, unknown>).providers
      : undefined;
  const listed = Array.isArray(providers) ? providers : null;
  return Object.freeze({
    id: lowered,
    email: typeof email === "string" ? email : null,
    hasPassword: listed === null || listed.includes("email"),
    hasGoogle: listed !== null && listed.includes("google"),
    hasApple: listed !== null && listed.includes("apple"),
  });
}

export function sameAccount(a: AuthAccount | null, b: AuthAccount | null): boolean {
  if (a === null || b === null) return a === b;
  return (
    a.id === b.id &&
    a.email === b.email &&
    a.hasPassword === b.hasPassword &&
    a.hasGoogle === b.hasGoogle &&
    a.hasApple === b.hasApple
  );
}
