// Edge functions under /functions/v1/: the bearer check, the JSON body and the {error:{code}}
// answers shared by every function. Each function is one module registered by name.
import { FUNCTIONS_BASE } from "../../../app/backend/service";
import type { AccessClaims } from "../auth/jwt";
import { resolveCaller } from "../http/caller";
import { jsonReply, parseJsonBody, type Exchange, type Reply, type Route } from "../http/exchange";

export interface FunctionCall {
  readonly accountId: string;
  readonly claims: AccessClaims;
  readonly body: unknown;
  readonly exchange: Exchange;
}

export type EdgeFunction = (call: FunctionCall) => Promise<Reply>;

export interface FunctionDependencies {
  readonly functions: ReadonlyMap<string, EdgeFunction>;
  readonly jwtSecret: string;
  readonly publishableKey: string;
  readonly nowSeconds: () => number;
}

export function functionError(
  status: number,
  code: string,
  headers: Record<string, string> = {},
): Reply {
  return jsonReply(status, { error: { code } }, headers);
}

export function createFunctionRoutes(deps: FunctionDependencies): Route {
  return async (exchange) => {
    const prefix = `${FUNCTIONS_BASE}/`;
    if (!exchange.path.startsWith(prefix)) return null;
    const fn = deps.functions.get(exchange.path.slice(prefix.length));
    if (fn === undefined)
      return jsonReply(404, { code: "NOT_FOUND", message: "Requested function was not found" });
    if (exchange.method !== "POST") return functionError(405, "method_not_allowed");
    const caller = resolveCaller(exchange, deps.jwtSecret, deps.publishableKey, deps.nowSeconds());
    if (caller.kind !== "user") return jsonReply(401, { code: 401, message: "Invalid JWT" });
    const body = parseJsonBody(exchange);
    if (!body.ok) return functionError(400, "invalid_request");
    return fn({ accountId: caller.claims.sub, claims: caller.claims, body: body.value, exchange });
  };
}
