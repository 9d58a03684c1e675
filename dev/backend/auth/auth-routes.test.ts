import { createHash } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { API_VERSION_HEADER, AUTH_API_VERSION, AUTH_PATHS } from "../../../app/backend/service";
import { rawRequest } from "../testing/backend-client";
import {
  postJson,
  signUpConfirmed,
  startTestBackend,
  uniqueEmail,
  type TestBackend,
} from "../testing/fixture";

let t: TestBackend;
beforeAll(async () => {
  t = await startTestBackend();
});
afterAll(async () => t.dispose());

function payloadOf(token: string): Record<string, unknown> {
  const parts = token.split(".");
  expect(parts).toHaveLength(3);
  return JSON.parse(Buffer.from(parts[1] ?? "", "base64url").toString("utf8")) as Record<
    string,
    unknown
  >;
}

describe("sessions", () => {
  it("answers a session whose token has three parts and integer exp and iat, with the user's fields", async () => {
    const rider = await signUpConfirmed(t.backend);
    const answer = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { email: rider.email, password: "pedal-hard-42" },
      { query: "grant_type=password" },
    );
    expect(answer.status).toBe(200);
    const session = answer.json() as Record<string, unknown> & {
      user: Record<string, unknown> & { identities: Record<string, unknown>[] };
    };
    const payload = payloadOf(session.access_token as string);
    expect(Number.isInteger(payload.exp) && Number.isInteger(payload.iat)).toBe(true);
    expect(payload.exp as number).toBeGreaterThan(payload.iat as number);
    expect(payload).toMatchObject({ sub: rider.id, role: "authenticated", aud: "authenticated" });
    expect(session).toMatchObject({
      token_type: "bearer",
      expires_in: 3600,
      expires_at: payload.exp,
    });
    expect(typeof session.refresh_token).toBe("string");
    expect(session.user).toMatchObject({
      id: rider.id,
      email: rider.email,
      app_metadata: { provider: "email", providers: ["email"] },
    });
    expect(typeof session.user.email_confirmed_at).toBe("string");
    expect(session.user.identities[0]).toMatchObject({ id: rider.id, provider: "email" });
    expect(typeof session.user.identities[0]?.identity_id).toBe("string");
  });

  it("rotates refresh tokens: the new one works once, the old one is refused as used", async () => {
    const rider = await signUpConfirmed(t.backend);
    const first = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { refresh_token: rider.refreshToken },
      { query: "grant_type=refresh_token" },
    );
    expect(first.status).toBe(200);
    const again = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { refresh_token: rider.refreshToken },
      { query: "grant_type=refresh_token" },
    );
    expect(again.status).toBe(400);
    expect(again.json()).toMatchObject({ error_code: "refresh_token_already_used", code: 400 });
    const next = (first.json() as { refresh_token: string }).refresh_token;
    const third = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { refresh_token: next },
      { query: "grant_type=refresh_token" },
    );
    expect(third.status).toBe(200);
  });

  it("logout ends the session: 204, then the token's user and refresh are refused", async () => {
    const rider = await signUpConfirmed(t.backend);
    const out = await postJson(
      t.backend,
      AUTH_PATHS.logout,
      {},
      { query: "scope=local", token: rider.accessToken },
    );
    expect(out.status).toBe(204);
    expect(out.text).toBe("");
    const user = await rawRequest(t.backend, {
      path: AUTH_PATHS.user,
      headers: { authorization: `Bearer ${rider.accessToken}` },
    });
    expect(user.status).toBe(403);
    expect(user.json()).toMatchObject({ error_code: "session_not_found" });
    const refresh = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { refresh_token: rider.refreshToken },
      { query: "grant_type=refresh_token" },
    );
    expect(refresh.json()).toMatchObject({ error_code: "refresh_token_not_found" });
  });
});

describe("error answers", () => {
  const cases: [
    string,
    () => Promise<{ status: number; json(): unknown; headers: Record<string, unknown> }>,
    number,
    string,
  ][] = [
    [
      "wrong password",
      async () => {
        const rider = await signUpConfirmed(t.backend);
        return postJson(
          t.backend,
          AUTH_PATHS.token,
          { email: rider.email, password: "not-it-at-all" },
          { query: "grant_type=password" },
        );
      },
      400,
      "invalid_credentials",
    ],
    [
      "unknown account",
      () =>
        postJson(
          t.backend,
          AUTH_PATHS.token,
          { email: uniqueEmail("nobody"), password: "whatever1" },
          { query: "grant_type=password" },
        ),
      400,
      "invalid_credentials",
    ],
    [
      "unconfirmed e-mail",
      async () => {
        const email = uniqueEmail("pending");
        await postJson(t.backend, AUTH_PATHS.signup, { email, password: "pedal-hard-42" });
        return postJson(
          t.backend,
          AUTH_PATHS.token,
          { email, password: "pedal-hard-42" },
          { query: "grant_type=password" },
        );
      },
      400,
      "email_not_confirmed",
    ],
    [
      "existing account",
      async () => {
        const rider = await signUpConfirmed(t.backend);
        return postJson(t.backend, AUTH_PATHS.signup, {
          email: rider.email,
          password: "pedal-hard-42",
        });
      },
      422,
      "user_already_exists",
    ],
    [
      "weak password",
      () =>
        postJson(t.backend, AUTH_PATHS.signup, { email: uniqueEmail("weak"), password: "12345" }),
      422,
      "weak_password",
    ],
    [
      "bad e-mail",
      () =>
        postJson(t.backend, AUTH_PATHS.signup, {
          email: "not-an-address",
          password: "pedal-hard-42",
        }),
      422,
      "email_address_invalid",
    ],
    [
      "wrong code",
      async () => {
        const email = uniqueEmail("code");
        await postJson(t.backend, AUTH_PATHS.signup, { email, password: "pedal-hard-42" });
        const right = t.backend.codes(email).at(-1)?.code ?? "";
        const wrong = right === "000000" ? "000001" : "000000";
        return postJson(t.backend, AUTH_PATHS.verify, { type: "signup", email, token: wrong });
      },
      403,
      "otp_expired",
    ],
    [
      "same password",
      async () => {
        const rider = await signUpConfirmed(t.backend);
        return rawRequest(t.backend, {
          method: "PUT",
          path: AUTH_PATHS.user,
          headers: {
            authorization: `Bearer ${rider.accessToken}`,
            "content-type": "application/json",
          },
          body: JSON.stringify({ password: "pedal-hard-42" }),
        });
      },
      422,
      "same_password",
    ],
    [
      "user without bearer",
      () => rawRequest(t.backend, { path: AUTH_PATHS.user }),
      401,
      "no_authorization",
    ],
    [
      "user with a forged bearer",
      async () => {
        const rider = await signUpConfirmed(t.backend);
        const [h, p] = rider.accessToken.split(".");
        return rawRequest(t.backend, {
          path: AUTH_PATHS.user,
          headers: {
            authorization: `Bearer ${h}.${p}.${Buffer.from("forged").toString("base64url")}`,
          },
        });
      },
      403,
      "bad_jwt",
    ],
    [
      "malformed JSON",
      () =>
        rawRequest(t.backend, {
          method: "POST",
          path: AUTH_PATHS.signup,
          headers: { "content-type": "application/json" },
          body: '{"email":',
        }),
      400,
      "bad_json",
    ],
    [
      "unknown grant",
      () => postJson(t.backend, AUTH_PATHS.token, {}, { query: "grant_type=magic" }),
      400,
      "validation_failed",
    ],
  ];
  it.each(cases)("%s", async (_name, send, status, errorCode) => {
    const answer = await send();
    expect(answer.status).toBe(status);
    expect(answer.json()).toMatchObject({ code: status, error_code: errorCode });
    expect(answer.headers[API_VERSION_HEADER]).toBe(AUTH_API_VERSION);
  });
});

describe("e-mail codes", () => {
  it("verify with the signup code confirms the account and answers a session; the code works once", async () => {
    const email = uniqueEmail("verify");
    const signup = await postJson(t.backend, AUTH_PATHS.signup, {
      email,
      password: "pedal-hard-42",
    });
    expect(signup.json()).toMatchObject({ email, email_confirmed_at: null });
    expect(signup.json()).not.toHaveProperty("access_token");
    const code = t.backend.codes(email).at(-1)?.code ?? "";
    expect(code).toMatch(/^[0-9]{6}$/);
    const verified = await postJson(t.backend, AUTH_PATHS.verify, {
      type: "signup",
      email,
      token: code,
    });
    expect(verified.status).toBe(200);
    expect(verified.json()).toHaveProperty("access_token");
    const twice = await postJson(t.backend, AUTH_PATHS.verify, {
      type: "signup",
      email,
      token: code,
    });
    expect(twice.status).toBe(403);
  });

  it("resend replaces the code: only the newest one verifies", async () => {
    const email = uniqueEmail("resend");
    await postJson(t.backend, AUTH_PATHS.signup, { email, password: "pedal-hard-42" });
    const first = t.backend.codes(email).at(-1)?.code ?? "";
    expect((await postJson(t.backend, AUTH_PATHS.resend, { type: "signup", email })).status).toBe(
      200,
    );
    const second = t.backend.codes(email).at(-1)?.code ?? "";
    expect(t.backend.codes(email)).toHaveLength(2);
    if (first !== second) {
      expect(
        (await postJson(t.backend, AUTH_PATHS.verify, { type: "signup", email, token: first }))
          .status,
      ).toBe(403);
    }
    expect(
      (await postJson(t.backend, AUTH_PATHS.verify, { type: "signup", email, token: second }))
        .status,
    ).toBe(200);
  });

  it("recover sends a recovery code that signs in, after which the password can be changed", async () => {
    const rider = await signUpConfirmed(t.backend);
    expect((await postJson(t.backend, AUTH_PATHS.recover, { email: rider.email })).status).toBe(
      200,
    );
    const code = t.backend.codes(rider.email).at(-1);
    expect(code?.purpose).toBe("recovery");
    const verified = await postJson(t.backend, AUTH_PATHS.verify, {
      type: "recovery",
      email: rider.email,
      token: code?.code,
    });
    const token = (verified.json() as { access_token: string }).access_token;
    const update = await rawRequest(t.backend, {
      method: "PUT",
      path: AUTH_PATHS.user,
      headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: JSON.stringify({ password: "brand-new-77" }),
    });
    expect(update.status).toBe(200);
    const signIn = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { email: rider.email, password: "brand-new-77" },
      { query: "grant_type=password" },
    );
    expect(signIn.status).toBe(200);
  });

  it("recover for an unknown address answers the same and sends nothing", async () => {
    const email = uniqueEmail("ghost");
    expect((await postJson(t.backend, AUTH_PATHS.recover, { email })).status).toBe(200);
    expect(t.backend.codes(email)).toHaveLength(0);
  });
});

describe("browser sign-in", () => {
  const verifier = "a".repeat(36) + "b".repeat(36);
  const challenge = createHash("sha256").update(verifier).digest("base64url");

  async function authorize(query: string) {
    return rawRequest(t.backend, { path: AUTH_PATHS.authorize, query, headers: { apikey: "" } });
  }

  it("redirects to the loopback callback with a code that the PKCE grant trades for a session with provider tokens", async () => {
    const redirect = encodeURIComponent("http://127.0.0.1:55331/velandro/cb");
    const answer = await authorize(
      `provider=google&redirect_to=${redirect}&code_challenge=${challenge}&code_challenge_method=s256&prompt=select_account`,
    );
    expect(answer.status).toBe(302);
    const location = new URL(String(answer.headers.location));
    expect(`${location.origin}${location.pathname}`).toBe("http://127.0.0.1:55331/velandro/cb");
    const code = location.searchParams.get("code") ?? "";
    const wrong = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { auth_code: code, code_verifier: "c".repeat(72) },
      { query: "grant_type=pkce" },
    );
    expect(wrong.json()).toMatchObject({ error_code: "bad_code_verifier" });
    // The code was used up by the wrong verifier: a fresh one is needed.
    const second = await authorize(
      `provider=google&redirect_to=${redirect}&code_challenge=${challenge}&code_challenge_method=s256`,
    );
    const code2 = new URL(String(second.headers.location)).searchParams.get("code");
    const session = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { auth_code: code2, code_verifier: verifier },
      { query: "grant_type=pkce" },
    );
    expect(session.status).toBe(200);
    expect(session.json()).toMatchObject({
      provider_token: expect.any(String),
      provider_refresh_token: expect.any(String),
      user: { app_metadata: { provider: "google", providers: ["google"] } },
    });
  });

  it.each([
    [
      "an unknown provider",
      `provider=github&redirect_to=${encodeURIComponent("http://127.0.0.1:1/x")}&code_challenge=${challenge}&code_challenge_method=s256`,
    ],
    [
      "a redirect off the loopback",
      `provider=apple&redirect_to=${encodeURIComponent("https://evil.example/cb")}&code_challenge=${challenge}&code_challenge_method=s256`,
    ],
    ["no challenge", `provider=apple&redirect_to=${encodeURIComponent("http://127.0.0.1:1/x")}`],
  ])("refuses %s without redirecting", async (_name, query) => {
    const answer = await authorize(query);
    expect(answer.status).toBe(400);
    expect(answer.headers.location).toBeUndefined();
    expect(answer.json()).toMatchObject({ error_code: "validation_failed" });
  });

  it("a used or unknown code is no flow", async () => {
    const answer = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { auth_code: "00000000-0000-4000-8000-000000000000", code_verifier: verifier },
      { query: "grant_type=pkce" },
    );
    expect(answer.status).toBe(404);
    expect(answer.json()).toMatchObject({ error_code: "flow_state_not_found" });
  });
});
