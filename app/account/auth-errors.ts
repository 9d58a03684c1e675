// What a backend auth error means to the rider: each mapping turns one into a notice code.
// A retryable failure is a request that did not complete (status 0) or a server fault; any
// other error answer is an API error with its status and code.

export type AuthErrorClass =
  | { readonly kind: "retryable"; readonly status: number; readonly code: string | null }
  | { readonly kind: "api"; readonly status: number; readonly code: string | null }
  | { readonly kind: "other"; readonly code: string | null };

const SERVER_FAULTS = new Set([500, 501, 502, 503, 504]);

function isServerFault(status: number): boolean {
  return status === 0 || SERVER_FAULTS.has(status) || (status >= 520 && status <= 530);
}

/** A time-out counts as a request that did not complete. */
export const TIMED_OUT_ERROR = Object.freeze({ name: "AuthRetryableFetchError", status: 0 });

export function classifyAuthError(error: unknown): AuthErrorClass {
  if (typeof error !== "object" || error === null) return { kind: "other", code: null };
  const { status, code, name } = error as { status?: unknown; code?: unknown; name?: unknown };
  const text = typeof code === "string" ? code : null;
  if (name === "AuthRetryableFetchError") {
    return { kind: "retryable", status: typeof status === "number" ? status : 0, code: text };
  }
  if (typeof status !== "number" || !Number.isInteger(status)) return { kind: "other", code: text };
  if (isServerFault(status)) return { kind: "retryable", status, code: text };
  return { kind: "api", status, code: text };
}

export type RequestError = "offline" | "unavailable" | "rateLimited";

export function requestErrorOf(error: unknown): RequestError {
  const c = classifyAuthError(error);
  if (c.kind === "retryable") return c.status === 0 ? "offline" : "unavailable";
  if (c.kind === "api" && (c.status === 429 || c.code === "over_request_rate_limit"))
    return "rateLimited";
  return "unavailable";
}

const apiCode = (error: unknown): string | null => {
  const c = classifyAuthError(error);
  return c.kind === "api" ? c.code : null;
};

export function signInErrorOf(error: unknown): RequestError | "notConfirmed" | "credentials" {
  const code = apiCode(error);
  if (code === "email_not_confirmed") return "notConfirmed";
  if (code === "invalid_credentials") return "credentials";
  return requestErrorOf(error);
}

export function googleSignInErrorOf(error: unknown): RequestError | "googleNoMatch" {
  return apiCode(error) === "signup_disabled" ? "googleNoMatch" : requestErrorOf(error);
}

export function reauthErrorOf(error: unknown): RequestError | "current" {
  return apiCode(error) === "invalid_credentials" ? "current" : requestErrorOf(error);
}

export function updatePasswordErrorOf(error: unknown): "tooShort" | "same" | "unconfirmed" {
  const c = classifyAuthError(error);
  if (c.kind !== "retryable" && c.code === "weak_password") return "tooShort";
  if (c.kind !== "retryable" && c.code === "same_password") return "same";
  return "unconfirmed";
}

export type CodeError =
  RequestError | "passwordPolicy" | "invalidCode" | "invalidEmail" | "emailUnavailable";

/** Sign-up requests and code checks; `verifying` for the check of a code. */
export function codeErrorOf(error: unknown, verifying: boolean): CodeError {
  const c = classifyAuthError(error);
  if (c.code === "weak_password") return "passwordPolicy";
  if (c.kind === "api") {
    if (c.code === "otp_expired" || c.code === "otp_disabled") return "invalidCode";
    if (c.code === "email_address_invalid") return "invalidEmail";
    if (c.code === "signup_disabled" || c.code === "email_address_not_authorized")
      return "emailUnavailable";
    if (verifying && (c.status === 400 || c.status === 403)) return "invalidCode";
  }
  const general = requestErrorOf(error);
  return general === "unavailable" ? "emailUnavailable" : general;
}
