import { describe, expect, it } from "vitest";
import {
  codeErrorOf,
  googleSignInErrorOf,
  reauthErrorOf,
  requestErrorOf,
  signInErrorOf,
  TIMED_OUT_ERROR,
  updatePasswordErrorOf,
} from "./auth-errors";
import { accountOf } from "./auth-state";

const api = (status: number, code = "x") => ({ name: "AuthApiError", status, code });
const network = { name: "AuthRetryableFetchError", status: 0 };

describe("error mappings", () => {
  it.each([
    ["network failure", network, "offline", "offline", "offline", "offline", "unconfirmed"],
    ["time-out", TIMED_OUT_ERROR, "offline", "offline", "offline", "offline", "unconfirmed"],
    [
      "server fault 502",
      api(502),
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "unconfirmed",
    ],
    [
      "server fault 525",
      api(525),
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "unconfirmed",
    ],
    [
      "status 429",
      api(429),
      "rateLimited",
      "rateLimited",
      "rateLimited",
      "rateLimited",
      "unconfirmed",
    ],
    [
      "rate code",
      api(400, "over_request_rate_limit"),
      "rateLimited",
      "rateLimited",
      "rateLimited",
      "rateLimited",
      "unconfirmed",
    ],
    [
      "bad credentials",
      api(400, "invalid_credentials"),
      "unavailable",
      "credentials",
      "unavailable",
      "current",
      "unconfirmed",
    ],
    [
      "unconfirmed",
      api(400, "email_not_confirmed"),
      "unavailable",
      "notConfirmed",
      "unavailable",
      "unavailable",
      "unconfirmed",
    ],
    [
      "signup disabled",
      api(422, "signup_disabled"),
      "unavailable",
      "unavailable",
      "googleNoMatch",
      "unavailable",
      "unconfirmed",
    ],
    [
      "weak password",
      api(422, "weak_password"),
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "tooShort",
    ],
    [
      "same password",
      api(422, "same_password"),
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "same",
    ],
    [
      "retryable weak password",
      { ...api(503, "weak_password") },
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "unconfirmed",
    ],
    [
      "not an error object",
      "boom",
      "unavailable",
      "unavailable",
      "unavailable",
      "unavailable",
      "unconfirmed",
    ],
    ["nothing", null, "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed"],
  ])("%s", (_name, error, request, signIn, google, reauth, update) => {
    expect(requestErrorOf(error)).toBe(request);
    expect(signInErrorOf(error)).toBe(signIn);
    expect(googleSignInErrorOf(error)).toBe(google);
    expect(reauthErrorOf(error)).toBe(reauth);
    expect(updatePasswordErrorOf(error)).toBe(update);
  });

  it.each([
    [api(422, "weak_password"), false, "passwordPolicy"],
    [api(403, "otp_expired"), true, "invalidCode"],
    [api(403, "otp_disabled"), false, "invalidCode"],
    [api(400, "email_address_invalid"), false, "invalidEmail"],
    [api(422, "signup_disabled"), false, "emailUnavailable"],
    [api(403, "email_address_not_authorized"), true, "emailUnavailable"],
    [api(400, "other"), true, "invalidCode"],
    [api(403, "other"), true, "invalidCode"],
    [api(400, "other"), false, "emailUnavailable"],
    [api(429), true, "rateLimited"],
    [network, true, "offline"],
    [api(500), false, "emailUnavailable"],
  ])("code mapping of %j (verifying %s) is %s", (error, verifying, code) => {
    expect(codeErrorOf(error, verifying)).toBe(code);
  });
});

describe("accountOf", () => {
  const id = "0B9D5B1E-6F1D-4C55-9A53-3C1A6D1B2A01";
  it.each([
    [
      "providers listed",
      { id, email: "a@b.c", app_metadata: { providers: ["google", "apple"] } },
      { email: "a@b.c", hasPassword: false, hasGoogle: true, hasApple: true },
    ],
    [
      "no provider list",
      { id },
      { email: null, hasPassword: true, hasGoogle: false, hasApple: false },
    ],
    [
      "a list that is not an array",
      { id, app_metadata: { providers: "email" } },
      { hasPassword: true, hasGoogle: false },
    ],
  ])("%s", (_name, user, expected) => {
    expect(accountOf(user)).toMatchObject({ id: id.toLowerCase(), ...expected });
  });

  it.each([null, "x", { id: 5 }, { id: "not-a-uuid" }])("%j gives no account", (user) => {
    expect(accountOf(user)).toBeNull();
  });
});
