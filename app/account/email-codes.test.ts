import { describe, expect, it } from "vitest";
import { TIMED_OUT } from "../../domain/async/deadlines";
import { confirmCode, requestCode, validEmail, type CodeAuth, type CodeRun } from "./email-codes";
import type { AuthAnswer } from "./throwaway-client";

const ID = "0b9d5b1e-6f1d-4c55-9a53-3c1a6d1b2a01";
const api = (status: number, code: string) => ({ name: "AuthApiError", status, code });
const ok = (data: Record<string, unknown> = {}): AuthAnswer => ({
  data: { user: null, ...data },
  error: null,
});
const failed = (error: unknown): AuthAnswer => ({ data: { user: null }, error });
const user = (email = "a@b.co") => ({ id: ID, email, email_confirmed_at: "2026-01-01T00:00:00Z" });
const verified = (u = user()) => ok({ user: u, session: { user: { id: u.id } } });

/** A run answering each auth call from `answers`, in order. */
function runOf(...answers: (AuthAnswer | typeof TIMED_OUT)[]): CodeRun {
  const auth = new Proxy({} as CodeAuth, {
    get: () => async () => {
      const next = answers.shift();
      if (next === undefined) throw new Error("unexpected call");
      return next;
    },
  });
  return async (request) => {
    const next = answers[0];
    if (next === TIMED_OUT) {
      answers.shift();
      return TIMED_OUT;
    }
    return request(auth);
  };
}

describe("validEmail", () => {
  it.each([
    ["a@b.co", true],
    ["  a@b.co ", true],
    ["a@b", false],
    ["a b@c.de", false],
    ["@b.co", false],
    ["a@@b.co", false],
  ])("%j is %s", (text, valid) => expect(validEmail(text)).toBe(valid));
});

describe("requestCode", () => {
  const signup = {
    purpose: "signup",
    email: "a@b.co",
    password: "long-enough",
    resend: false,
  } as const;
  const recovery = { purpose: "recovery", email: "a@b.co" } as const;
  it.each([
    ["a sign-up code goes out", signup, ok(), null],
    [
      "an existing account is not told apart",
      signup,
      failed(api(422, "user_already_exists")),
      null,
    ],
    ["a confirmed-without-code answer", signup, ok({ session: {} }), "emailUnavailable"],
    ["a weak password", signup, failed(api(422, "weak_password")), "passwordPolicy"],
    ["a time-out", signup, TIMED_OUT, "offline"],
    [
      "a recovery refused by the server stays silent",
      recovery,
      failed(api(400, "user_not_found")),
      null,
    ],
    [
      "a recovery that could not be sent",
      recovery,
      failed({ name: "AuthRetryableFetchError", status: 0 }),
      "offline",
    ],
  ] as const)("%s", async (_name, request, answer, notice) => {
    expect(await requestCode(runOf(answer), request)).toBe(notice);
  });
});

describe("confirmCode", () => {
  const signal = new AbortController().signal;
  const request = {
    purpose: "signup",
    email: " A@b.co ",
    code: " 123456 ",
    password: "long-enough",
  } as const;
  const recovery = { ...request, purpose: "recovery" } as const;
  it.each([
    ["a verified sign-up", request, [verified()], { kind: "verified", id: ID }],
    [
      "a bad code shape",
      { ...request, code: "12345" },
      [],
      { kind: "failed", reason: "invalidCode" },
    ],
    [
      "a short password",
      { ...request, password: "short" },
      [],
      { kind: "failed", reason: "passwordPolicy" },
    ],
    [
      "an expired code",
      request,
      [failed(api(403, "otp_expired"))],
      { kind: "failed", reason: "invalidCode" },
    ],
    ["a time-out", request, [TIMED_OUT], { kind: "failed", reason: "offline" }],
    [
      "another address",
      request,
      [verified(user("x@y.co"))],
      { kind: "consumed", reason: "notConfirmed" },
    ],
    [
      "an unconfirmed user",
      request,
      [verified({ ...user(), email_confirmed_at: null } as never)],
      { kind: "consumed", reason: "notConfirmed" },
    ],
    [
      "a recovery with its new password",
      recovery,
      [verified(), ok({ user: user() })],
      { kind: "verified", id: ID },
    ],
    [
      "a recovery reusing the password",
      recovery,
      [verified(), failed(api(422, "same_password"))],
      { kind: "consumed", reason: "samePassword" },
    ],
    [
      "a recovery with a weak password",
      recovery,
      [verified(), failed(api(422, "weak_password"))],
      { kind: "consumed", reason: "recoveryPasswordPolicy" },
    ],
    [
      "a recovery whose update timed out",
      recovery,
      [verified(), TIMED_OUT],
      { kind: "consumed", reason: "passwordUnconfirmed" },
    ],
    [
      "a recovery answered for another user",
      recovery,
      [verified(), ok({ user: { ...user(), id: "other" } })],
      { kind: "consumed", reason: "passwordUnconfirmed" },
    ],
  ] as const)("%s", async (_name, confirmation, answers, outcome) => {
    expect(await confirmCode(runOf(...answers), confirmation, signal)).toEqual(outcome);
  });

  it("an aborted signal fails offline without a request", async () => {
    const controller = new AbortController();
    controller.abort();
    expect(await confirmCode(runOf(), request, controller.signal)).toEqual({
      kind: "failed",
      reason: "offline",
    });
  });
});
