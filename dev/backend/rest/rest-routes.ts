// The REST surface of schema "api": GET, POST, PATCH and DELETE on a table, parsed, checked against
// the schema, built into one parameterized statement and run as the caller's role, so Postgres
// decides what the caller may see or write.
import { REST_BASE, REST_SCHEMA } from "../../../app/backend/service";
import { asPostgresError, type Database, type Statement } from "../db/database";
import { resolveCaller } from "../http/caller";
import {
  emptyReply,
  header,
  isRecord,
  jsonReply,
  parseJsonBody,
  textJsonReply,
  type Exchange,
  type Reply,
  type Route,
} from "../http/exchange";
import { checkBodyKeys, checkQuery, unknownTable } from "./check";
import { parseRestQuery } from "./query";
import { restError, restErrorBody, statusOfPostgresCode, type RestError } from "./rest-error";
import { deleteStatement, insertStatement, readStatement, updateStatement } from "./sql";

export interface RestDependencies {
  readonly database: Database;
  readonly jwtSecret: string;
  readonly publishableKey: string;
  readonly nowSeconds: () => number;
}

function errorReply(error: RestError): Reply {
  return jsonReply(error.status, restErrorBody(error));
}

/** A profile header other than the schema the server exposes is refused. */
function profileError(exchange: Exchange): RestError | null {
  for (const name of ["accept-profile", "content-profile"]) {
    const profile = header(exchange, name);
    if (profile !== undefined && profile !== REST_SCHEMA) {
      return restError(406, "PGRST106", "The schema must be one of the following: api", null, null);
    }
  }
  return null;
}

function wantsRepresentation(exchange: Exchange): boolean {
  const prefer = header(exchange, "prefer") ?? "";
  return prefer.split(",").some((part) => part.trim() === "return=representation");
}

export function createRestRoutes(deps: RestDependencies): Route {
  async function run(
    exchange: Exchange,
    role: "anon" | "authenticated",
    claims: object | null,
    statement: Statement,
  ): Promise<string | null | Reply> {
    try {
      return await deps.database.asCaller(role, claims, statement);
    } catch (error) {
      const pg = asPostgresError(error);
      if (pg === null) throw error;
      return errorReply(
        restError(
          statusOfPostgresCode(pg.code, role === "anon"),
          pg.code,
          pg.message,
          pg.details,
          pg.hint,
        ),
      );
    }
  }

  return async (exchange) => {
    const prefix = `${REST_BASE}/`;
    if (!exchange.path.startsWith(prefix)) return null;
    const table = exchange.path.slice(prefix.length);
    if (!/^[a-z_][a-z0-9_]*$/.test(table))
      return errorReply((unknownTable(table) as { error: RestError }).error);
    const profile = profileError(exchange);
    if (profile) return errorReply(profile);

    const caller = resolveCaller(exchange, deps.jwtSecret, deps.publishableKey, deps.nowSeconds());
    if (caller.kind === "invalid") {
      return caller.reason === "expired"
        ? errorReply(restError(401, "PGRST303", "JWT expired"))
        : errorReply(restError(401, "PGRST301", "No suitable key or wrong key type"));
    }
    const role = caller.kind === "user" ? "authenticated" : "anon";
    const claims = caller.kind === "user" ? caller.claims : { role: "anon" };

    const parsed = parseRestQuery(exchange.query);
    if (!parsed.ok) return errorReply(parsed.error);
    const checked = checkQuery(deps.database.schema, table, parsed.value);
    if (!checked.ok) return errorReply(checked.error);
    const representation = wantsRepresentation(exchange);

    let statement: Statement;
    let success: number;
    switch (exchange.method) {
      case "GET": {
        const result = await run(exchange, role, claims, readStatement(checked.value));
        if (typeof result !== "string")
          return result ?? errorReply(restError(500, "PGRST000", "no answer"));
        const count = (JSON.parse(result) as unknown[]).length;
        const range =
          count === 0
            ? "*/*"
            : `${parsed.value.offset ?? 0}-${(parsed.value.offset ?? 0) + count - 1}/*`;
        return textJsonReply(200, result, { "content-range": range });
      }
      case "POST":
      case "PATCH": {
        const body = parseJsonBody(exchange);
        if (!body.ok || body.value === undefined) {
          return errorReply(
            restError(400, "PGRST102", "Empty or invalid json", body.ok ? null : body.message),
          );
        }
        const value = body.value;
        if (exchange.method === "PATCH") {
          if (!isRecord(value))
            return errorReply(restError(400, "PGRST102", "Empty or invalid json"));
          const keys = checkBodyKeys(deps.database.schema, table, [value]);
          if (!keys.ok) return errorReply(keys.error);
          if (keys.value.length === 0)
            return errorReply(restError(400, "PGRST102", "Empty or invalid json"));
          statement = updateStatement(checked.value, keys.value, value, representation);
          success = representation ? 200 : 204;
        } else {
          const rows = Array.isArray(value) ? value : [value];
          if (!rows.every(isRecord))
            return errorReply(restError(400, "PGRST102", "Empty or invalid json"));
          const keys = checkBodyKeys(deps.database.schema, table, rows);
          if (!keys.ok) return errorReply(keys.error);
          statement = insertStatement(checked.value, keys.value, rows, representation);
          success = 201;
        }
        break;
      }
      case "DELETE":
        statement = deleteStatement(checked.value, representation);
        success = representation ? 200 : 204;
        break;
      default:
        return errorReply(
          restError(405, "PGRST117", `Unsupported HTTP method: ${exchange.method}`),
        );
    }
    const result = await run(exchange, role, claims, statement);
    if (typeof result === "object" && result !== null) return result;
    return representation && typeof result === "string"
      ? textJsonReply(success, result)
      : emptyReply(success);
  };
}
