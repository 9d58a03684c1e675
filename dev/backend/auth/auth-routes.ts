// The auth surface: token grants (password, refresh token, PKCE), sign-up with a six-digit e-mail
// code, verify, resend, recover, the user, logout and the browser authorize redirect. No mail is
// sent: each code goes to the mail sink (the console and the test control path).
import { createHash } from "node:crypto";
import {
  API_VERSION_HEADER,
  AUTH_API_VERSION,
  AUTH_ERROR_CODES as E,
  AUTH_PATHS,
  GRANT_TYPES,
} from "../../../app/backend/service";
import {
  bearer,
  emptyReply,
  isRecord,
  jsonReply,
  parseJsonBody,
  type Exchange,
  type Reply,
  type Route,
} from "../http/exchange";
import type { Account, AccountStore, CodePurpose, Provider, SessionRecord } from "./accounts";
import { signAccessToken, verifyAccessToken, type AccessClaims } from "./jwt";

export interface MailSink {
  sent(email: string, purpose: CodePurpose, code: string): void;
}

export interface AuthDependencies {
  readonly accounts: AccountStore;
  readonly jwtSecret: string;
  readonly issuer: () => string;
  readonly accessTokenSeconds: number;
  readonly mail: MailSink;
  /** Makes the account known to Postgres (auth.users), so rows can name it. */
  readonly registerUser: (account: Account) => Promise<void>;
  /** The e-mail of the account a browser sign-in with `provider` signs into. */
  readonly providerEmail: (provider: Provider) => string;
  readonly nowSeconds: () => number;
}

const VERSION = { [API_VERSION_HEADER]: AUTH_API_VERSION };
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MIN_PASSWORD = 6;

export function authError(
  status: number,
  errorCode: string,
  message: string,
  extra: object = {},
): Reply {
  return jsonReply(
    status,
    { code: status, error_code: errorCode, msg: message, ...extra },
    VERSION,
  );
}

function ok(value: unknown): Reply {
  return jsonReply(200, value, VERSION);
}

function textField(body: Record<string, unknown>, key: string): string | null {
  const value = body[key];
  return typeof value === "string" ? value : null;
}

export function userJson(account: Account): Record<string, unknown> {
  const confirmed = account.emailConfirmedAt !== null;
  const identityData = {
    email: account.email,
    email_verified: confirmed,
    phone_verified: false,
    sub: account.id,
  };
  return {
    id: account.id,
    aud: "authenticated",
    role: "authenticated",
    email: account.email,
    email_confirmed_at: account.emailConfirmedAt,
    phone: "",
    confirmed_at: account.emailConfirmedAt,
    last_sign_in_at: account.lastSignInAt,
    app_metadata: { provider: account.provider, providers: [account.provider] },
    user_metadata: identityData,
    identities: [
      {
        identity_id: account.identityId,
        id: account.id,
        user_id: account.id,
        identity_data: identityData,
        provider: account.provider,
        last_sign_in_at: account.lastSignInAt,
        created_at: account.createdAt,
        updated_at: account.updatedAt,
        email: account.email,
      },
    ],
    created_at: account.createdAt,
    updated_at: account.updatedAt,
    is_anonymous: false,
  };
}

function weakPassword(password: string): Reply | null {
  if (password.length >= MIN_PASSWORD) return null;
  return authError(422, E.weakPassword, `Password should be at least ${MIN_PASSWORD} characters.`, {
    weak_password: { reasons: ["length"] },
  });
}

export function createAuthRoutes(deps: AuthDependencies): Route {
  const { accounts } = deps;

  function sessionJson(
    account: Account,
    session: SessionRecord,
    refreshToken: string,
    extra: object = {},
  ): Reply {
    const iat = deps.nowSeconds();
    const exp = iat + deps.accessTokenSeconds;
    const claims: AccessClaims = {
      iss: deps.issuer(),
      sub: account.id,
      aud: "authenticated",
      exp,
      iat,
      email: account.email,
      phone: "",
      app_metadata: { provider: account.provider, providers: [account.provider] },
      user_metadata: {},
      role: "authenticated",
      aal: "aal1",
      amr: [{ method: session.method, timestamp: iat }],
      session_id: session.id,
      is_anonymous: false,
    };
    return ok({
      access_token: signAccessToken(deps.jwtSecret, claims),
      token_type: "bearer",
      expires_in: deps.accessTokenSeconds,
      expires_at: exp,
      refresh_token: refreshToken,
      user: userJson(account),
      ...extra,
    });
  }

  async function signIn(account: Account, method: string, extra: object = {}): Promise<Reply> {
    const { session, refreshToken } = await accounts.startSession(account, method);
    return sessionJson(account, session, refreshToken, extra);
  }

  /** The caller's account and session from a valid bearer token, or the error answer. */
  function caller(exchange: Exchange): { account: Account; session: SessionRecord } | Reply {
    const token = bearer(exchange);
    if (token === null)
      return authError(401, E.noAuthorization, "This endpoint requires a valid Bearer token");
    const verified = verifyAccessToken(deps.jwtSecret, token, deps.nowSeconds());
    if (!verified.ok) {
      const why =
        verified.reason === "expired"
          ? "token has invalid claims: token is expired"
          : "unable to parse or verify signature";
      return authError(403, E.badJwt, `invalid JWT: ${why}`);
    }
    const session = accounts.session(verified.claims.session_id);
    if (session === undefined || session.endedAt !== null) {
      return authError(
        403,
        E.sessionNotFound,
        "Session from session_id claim in JWT does not exist",
      );
    }
    const account = accounts.byId(verified.claims.sub);
    if (account === undefined)
      return authError(403, E.userNotFound, "User from sub claim in JWT does not exist");
    return { account, session };
  }

  async function passwordGrant(body: Record<string, unknown>): Promise<Reply> {
    const email = textField(body, "email");
    const password = textField(body, "password");
    if (email === null || password === null)
      return authError(400, E.validationFailed, "missing email or phone");
    const account = accounts.byEmail(email);
    if (account === undefined || !accounts.checkPassword(account, password)) {
      return authError(400, E.invalidCredentials, "Invalid login credentials");
    }
    if (account.emailConfirmedAt === null)
      return authError(400, E.emailNotConfirmed, "Email not confirmed");
    return signIn(account, "password");
  }

  async function refreshGrant(body: Record<string, unknown>): Promise<Reply> {
    const token = textField(body, "refresh_token");
    if (token === null || token === "")
      return authError(400, E.validationFailed, "refresh_token required");
    const rotated = await accounts.rotateRefreshToken(token);
    if (rotated.kind === "used")
      return authError(400, E.refreshTokenAlreadyUsed, "Invalid Refresh Token: Already Used");
    const account = rotated.kind === "rotated" ? accounts.byId(rotated.session.userId) : undefined;
    if (rotated.kind !== "rotated" || account === undefined) {
      return authError(
        400,
        E.refreshTokenNotFound,
        "Invalid Refresh Token: Refresh Token Not Found",
      );
    }
    return sessionJson(account, rotated.session, rotated.refreshToken);
  }

  async function pkceGrant(body: Record<string, unknown>): Promise<Reply> {
    const code = textField(body, "auth_code");
    const verifier = textField(body, "code_verifier");
    if (code === null || verifier === null)
      return authError(
        400,
        E.validationFailed,
        "invalid request: both auth code and code verifier should be non-empty",
      );
    const flow = await accounts.takeFlow(code);
    const account = flow === null ? undefined : accounts.byId(flow.userId);
    if (flow === null || account === undefined) {
      return authError(404, E.flowStateNotFound, "invalid flow state, no valid flow state found");
    }
    const derived =
      flow.method === "plain"
        ? verifier
        : createHash("sha256").update(verifier).digest("base64url");
    if (derived !== flow.challenge) {
      return authError(
        400,
        E.badCodeVerifier,
        "code challenge does not match previously saved code verifier",
      );
    }
    return signIn(account, "oauth", {
      provider_token: `local-provider-${flow.code}`,
      provider_refresh_token: `local-provider-refresh-${flow.code}`,
    });
  }

  async function token(exchange: Exchange, body: Record<string, unknown>): Promise<Reply> {
    switch (exchange.query.get("grant_type")) {
      case GRANT_TYPES.password:
        return passwordGrant(body);
      case GRANT_TYPES.refreshToken:
        return refreshGrant(body);
      case GRANT_TYPES.pkce:
        return pkceGrant(body);
      default:
        return authError(400, E.validationFailed, "unsupported_grant_type");
    }
  }

  async function sendCode(email: string, purpose: CodePurpose): Promise<void> {
    const record = await accounts.issueCode(email, purpose);
    deps.mail.sent(email, purpose, record.code);
  }

  async function signup(body: Record<string, unknown>): Promise<Reply> {
    const email = textField(body, "email")?.toLowerCase() ?? null;
    const password = textField(body, "password");
    if (email === null || password === null)
      return authError(400, E.validationFailed, "Signup requires a valid password");
    if (!EMAIL.test(email))
      return authError(422, E.emailAddressInvalid, `Email address "${email}" is invalid`);
    const weak = weakPassword(password);
    if (weak) return weak;
    const existing = accounts.byEmail(email);
    if (existing !== undefined && existing.emailConfirmedAt !== null) {
      return authError(422, E.userAlreadyExists, "User already registered");
    }
    const account = existing ?? (await accounts.createAccount(email, password, "email", false));
    if (existing !== undefined) await accounts.setPassword(existing, password);
    await deps.registerUser(account);
    await sendCode(email, "signup");
    return ok(userJson(account));
  }

  async function verify(body: Record<string, unknown>): Promise<Reply> {
    const type = textField(body, "type");
    const email = textField(body, "email")?.toLowerCase() ?? null;
    const code = textField(body, "token");
    if (type === null || email === null || code === null)
      return authError(400, E.validationFailed, "Verify requires type, email and token");
    const purposes: readonly CodePurpose[] | undefined = (
      {
        signup: ["signup"],
        email: ["signup", "recovery"],
        recovery: ["recovery"],
        magiclink: ["recovery"],
      } as const
    )[type as "signup"];
    if (purposes === undefined)
      return authError(400, E.validationFailed, "Verify requires a verification type");
    const account = accounts.byEmail(email);
    const redeemed =
      account === undefined ? null : await accounts.redeemCode(email, code, purposes);
    if (account === undefined || redeemed === null)
      return authError(403, E.otpExpired, "Token has expired or is invalid");
    await accounts.confirmEmail(account);
    return signIn(account, "otp");
  }

  async function resend(body: Record<string, unknown>): Promise<Reply> {
    const type = textField(body, "type");
    const email = textField(body, "email")?.toLowerCase() ?? null;
    if (email === null || type !== "signup")
      return authError(400, E.validationFailed, "Verification type not supported");
    const account = accounts.byEmail(email);
    if (account !== undefined && account.emailConfirmedAt === null) await sendCode(email, "signup");
    return ok({});
  }

  async function recover(body: Record<string, unknown>): Promise<Reply> {
    const email = textField(body, "email")?.toLowerCase() ?? null;
    if (email === null)
      return authError(400, E.validationFailed, "Password recovery requires an email");
    if (accounts.byEmail(email) !== undefined) await sendCode(email, "recovery");
    return ok({});
  }

  async function updateUser(exchange: Exchange, body: Record<string, unknown>): Promise<Reply> {
    const who = caller(exchange);
    if ("status" in who) return who;
    const password = body.password;
    if (password !== undefined) {
      if (typeof password !== "string")
        return authError(400, E.validationFailed, "password must be a string");
      const weak = weakPassword(password);
      if (weak) return weak;
      if (accounts.checkPassword(who.account, password)) {
        return authError(
          422,
          E.samePassword,
          "New password should be different from the old password.",
        );
      }
      await accounts.setPassword(who.account, password);
    }
    return ok(userJson(who.account));
  }

  async function logout(exchange: Exchange): Promise<Reply> {
    const scope = exchange.query.get("scope") ?? "global";
    if (!["local", "global", "others"].includes(scope))
      return authError(400, E.validationFailed, "Unsupported logout scope");
    const who = caller(exchange);
    if ("status" in who) return who;
    if (scope !== "others") await accounts.endSession(who.session.id);
    return emptyReply(204, VERSION);
  }

  async function authorize(exchange: Exchange): Promise<Reply> {
    const provider = exchange.query.get("provider");
    const redirect = exchange.query.get("redirect_to") ?? "";
    const challenge = exchange.query.get("code_challenge");
    const method = (exchange.query.get("code_challenge_method") ?? "").toLowerCase();
    if (provider !== "google" && provider !== "apple") {
      return authError(400, E.validationFailed, "Unsupported provider: provider is not enabled");
    }
    // Only loopback callbacks: the hosted service keeps an allow-list of redirect addresses.
    let target: URL;
    try {
      target = new URL(redirect);
    } catch {
      return authError(400, E.validationFailed, "redirect_to is not an allowed address");
    }
    if (
      target.protocol !== "http:" ||
      (target.hostname !== "127.0.0.1" && target.hostname !== "localhost")
    ) {
      return authError(400, E.validationFailed, "redirect_to is not an allowed address");
    }
    if (challenge === null || challenge === "" || (method !== "s256" && method !== "plain")) {
      return authError(
        400,
        E.validationFailed,
        "PKCE flow requires code_challenge and code_challenge_method",
      );
    }
    const email = deps.providerEmail(provider);
    let account = accounts.byEmail(email);
    if (account === undefined) {
      account = await accounts.createAccount(email, null, provider, true);
      await deps.registerUser(account);
    }
    const flow = await accounts.startFlow(account.id, challenge, method);
    target.searchParams.set("code", flow.code);
    return emptyReply(302, { location: target.toString() });
  }

  return async (exchange) => {
    const { method, path } = exchange;
    if (method === "GET" && path === AUTH_PATHS.authorize) return authorize(exchange);
    if (method === "GET" && path === AUTH_PATHS.user) {
      const who = caller(exchange);
      return "status" in who ? who : ok(userJson(who.account));
    }
    const posts: Readonly<Record<string, true>> = {
      [AUTH_PATHS.token]: true,
      [AUTH_PATHS.signup]: true,
      [AUTH_PATHS.verify]: true,
      [AUTH_PATHS.resend]: true,
      [AUTH_PATHS.recover]: true,
      [AUTH_PATHS.logout]: true,
    };
    const isUserUpdate = method === "PUT" && path === AUTH_PATHS.user;
    if (!isUserUpdate && !(method === "POST" && posts[path])) return null;
    if (path === AUTH_PATHS.logout) return logout(exchange);
    const parsed = parseJsonBody(exchange);
    if (!parsed.ok)
      return authError(400, E.badJson, `Could not parse request body as JSON: ${parsed.message}`);
    const body = parsed.value === undefined ? {} : parsed.value;
    if (!isRecord(body))
      return authError(400, E.badJson, "Could not parse request body as JSON: expected an object");
    switch (path) {
      case AUTH_PATHS.token:
        return token(exchange, body);
      case AUTH_PATHS.signup:
        return signup(body);
      case AUTH_PATHS.verify:
        return verify(body);
      case AUTH_PATHS.resend:
        return resend(body);
      case AUTH_PATHS.recover:
        return recover(body);
      default:
        return updateUser(exchange, body);
    }
  };
}
