// Access tokens: three-part HS256 JWTs signed with the server's own secret, with integer `exp` and
// `iat` in the payload as the app's session code requires.
import { createHmac, timingSafeEqual } from "node:crypto";

export interface AccessClaims {
  readonly sub: string;
  readonly exp: number;
  readonly iat: number;
  readonly role: string;
  readonly session_id: string;
  readonly [claim: string]: unknown;
}

export type Verified =
  | { readonly ok: true; readonly claims: AccessClaims }
  | { readonly ok: false; readonly reason: "malformed" | "signature" | "expired" };

function base64url(data: Buffer | string): string {
  return Buffer.from(data).toString("base64url");
}

function signature(secret: string, signingInput: string): Buffer {
  return createHmac("sha256", secret).update(signingInput).digest();
}

export function signAccessToken(secret: string, claims: AccessClaims): string {
  const header = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const payload = base64url(JSON.stringify(claims));
  return `${header}.${payload}.${base64url(signature(secret, `${header}.${payload}`))}`;
}

export function verifyAccessToken(secret: string, token: string, nowSeconds: number): Verified {
  const parts = token.split(".");
  if (parts.length !== 3) return { ok: false, reason: "malformed" };
  const [header = "", payload = "", sent = ""] = parts;
  const expected = signature(secret, `${header}.${payload}`);
  const given = Buffer.from(sent, "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    return { ok: false, reason: "signature" };
  }
  let claims: unknown;
  try {
    claims = JSON.parse(Buffer.from(payload, "base64url").toString("utf8"));
  } catch {
    return { ok: false, reason: "malformed" };
  }
  if (typeof claims !== "object" || claims === null) return { ok: false, reason: "malformed" };
  const record = claims as Record<string, unknown>;
  if (
    typeof record.sub !== "string" ||
    !Number.isInteger(record.exp) ||
    typeof record.role !== "string"
  ) {
    return { ok: false, reason: "malformed" };
  }
  if ((record.exp as number) <= nowSeconds) return { ok: false, reason: "expired" };
  return { ok: true, claims: record as AccessClaims };
}
