// Sending and checking the six-digit e-mail codes of a sign-up or a password reset, on a
// throw-away client. Answers never tell whether an account exists.
import { TIMED_OUT, type TimedOut } from "../../domain/async/deadlines";
import { codeErrorOf, requestErrorOf, updatePasswordErrorOf } from "./auth-errors";
import type { AuthAnswer } from "./throwaway-client";

export const MIN_PASSWORD_LENGTH = 8;
const CODE = /^[0-9]{6}$/;
const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

export function validEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}

export type EmailCodeRequest =
  | { purpose: "signup"; email: string; password: string; resend: boolean }
  | { purpose: "recovery"; email: string };

export interface CodeConfirmation {
  readonly purpose: "signup" | "recovery";
  readonly email: string;
  readonly code: string;
  readonly password: string;
}

export type ConfirmOutcome =
  | { readonly kind: "verified"; readonly id: string }
  | { readonly kind: "failed"; readonly reason: string }
  | { readonly kind: "consumed"; readonly reason: string };

/** The auth calls the code rules make, as the backend client library offers them. */
export interface CodeAuth {
  signUp(credentials: { email: string; password: string }): Promise<AuthAnswer>;
  resend(options: { type: "signup"; email: string }): Promise<AuthAnswer>;
  resetPasswordForEmail(email: string): Promise<AuthAnswer>;
  verifyOtp(params: {
    email: string;
    token: string;
    type: "signup" | "recovery";
  }): Promise<AuthAnswer>;
  updateUser(attributes: { password: string }): Promise<AuthAnswer>;
}

export type CodeRun = (
  request: (auth: CodeAuth) => Promise<AuthAnswer>,
) => Promise<AuthAnswer | TimedOut>;

const ACCOUNT_HIDDEN = new Set(["user_already_exists", "email_exists", "user_not_found"]);

function apiCode(error: unknown): string | null {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code : null;
}

function hasSession(answer: AuthAnswer): boolean {
  const session = (answer.data as { session?: unknown }).session;
  return typeof session === "object" && session !== null;
}

/** The notice for a code request, or null when a code went out. */
export async function requestCode(run: CodeRun, request: EmailCodeRequest): Promise<string | null> {
  const email = request.email.trim();
  if (!validEmail(email)) return "invalidEmail";
  if (request.purpose === "signup" && request.password.length < MIN_PASSWORD_LENGTH)
    return "passwordPolicy";
  const answer = await run((auth) => {
    if (request.purpose === "recovery") return auth.resetPasswordForEmail(email);
    if (request.resend) return auth.resend({ type: "signup", email });
    return auth.signUp({ email, password: request.password });
  });
  if (answer === TIMED_OUT) return "offline";
  if (answer.error) {
    if (request.purpose === "recovery")
      return requestErrorOf(answer.error) === "offline" ? "offline" : null;
    const code = apiCode(answer.error);
    if (code !== null && ACCOUNT_HIDDEN.has(code) && !isRetryable(answer.error)) return null;
    return codeErrorOf(answer.error, false);
  }
  return hasSession(answer) ? "emailUnavailable" : null;
}

function isRetryable(error: unknown): boolean {
  const status = (error as { status?: unknown }).status;
  return (error as { name?: unknown }).name === "AuthRetryableFetchError" || status === 0;
}

interface VerifiedUser {
  readonly id: string;
  readonly email?: unknown;
  readonly email_confirmed_at?: unknown;
}

function userOf(answer: AuthAnswer): VerifiedUser | null {
  const user = answer.data.user as VerifiedUser | null | undefined;
  return typeof user === "object" && user !== null && typeof user.id === "string" ? user : null;
}

export async function confirmCode(
  run: CodeRun,
  request: CodeConfirmation,
  signal: AbortSignal,
): Promise<ConfirmOutcome> {
  const email = request.email.trim();
  const code = request.code.trim();
  if (!validEmail(email)) return { kind: "failed", reason: "invalidEmail" };
  if (!CODE.test(code)) return { kind: "failed", reason: "invalidCode" };
  if (request.password.length < MIN_PASSWORD_LENGTH)
    return { kind: "failed", reason: "passwordPolicy" };
  if (signal.aborted) return { kind: "failed", reason: "offline" };
  const verified = await run((auth) =>
    auth.verifyOtp({ email, token: code, type: request.purpose }),
  );
  if (verified === TIMED_OUT || signal.aborted) return { kind: "failed", reason: "offline" };
  if (verified.error) return { kind: "failed", reason: codeErrorOf(verified.error, true) };
  const user = userOf(verified);
  const session = (verified.data as { session?: { user?: { id?: unknown } } | null }).session;
  if (
    user === null ||
    typeof user.email_confirmed_at !== "string" ||
    typeof user.email !== "string" ||
    user.email.toLowerCase() !== email.toLowerCase() ||
    session?.user?.id !== user.id
  ) {
    return { kind: "consumed", reason: "notConfirmed" };
  }
  if (request.purpose === "recovery") {
    const updated = await run((auth) => auth.updateUser({ password: request.password }));
    if (updated === TIMED_OUT) return { kind: "consumed", reason: "passwordUnconfirmed" };
    if (updated.error) {
      const reason = updatePasswordErrorOf(updated.error);
      return {
        kind: "consumed",
        reason:
          reason === "same"
            ? "samePassword"
            : reason === "tooShort"
              ? "recoveryPasswordPolicy"
              : "passwordUnconfirmed",
      };
    }
    if (userOf(updated)?.id !== user.id) return { kind: "consumed", reason: "passwordUnconfirmed" };
  }
  return { kind: "verified", id: user.id };
}
