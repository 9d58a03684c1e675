// Who is calling the REST, function and storage surfaces: nobody (no bearer, or the publishable
// key as bearer, which is what the client library sends when signed out), a valid access token's
// holder, or a bad token.
import { verifyAccessToken, type AccessClaims } from "../auth/jwt";
import { bearer, type Exchange } from "./exchange";

export type Caller =
  | { readonly kind: "anon" }
  | { readonly kind: "user"; readonly claims: AccessClaims }
  | { readonly kind: "invalid"; readonly reason: "malformed" | "signature" | "expired" | "role" };

export function resolveCaller(
  exchange: Exchange,
  jwtSecret: string,
  publishableKey: string,
  nowSeconds: number,
): Caller {
  const token = bearer(exchange);
  if (token === null || token === publishableKey) return { kind: "anon" };
  const verified = verifyAccessToken(jwtSecret, token, nowSeconds);
  if (!verified.ok) return { kind: "invalid", reason: verified.reason };
  if (verified.claims.role !== "authenticated") return { kind: "invalid", reason: "role" };
  return { kind: "user", claims: verified.claims };
}
