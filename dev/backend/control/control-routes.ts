// The test control path: the request log, scripted faults, realtime faults, the e-mail codes and
// the account a browser sign-in lands in. Reachable only with the control token of the data folder.
import { timingSafeEqual } from "node:crypto";
import type { AccountStore, Provider } from "../auth/accounts";
import {
  emptyReply,
  header,
  isRecord,
  jsonReply,
  parseJsonBody,
  type Exchange,
  type Reply,
} from "../http/exchange";
import {
  parseRealtimeFault,
  parseScriptedFault,
  type FaultScript,
  type RealtimeFault,
} from "./faults";
import type { RequestLog } from "./request-log";

export const CONTROL_BASE = "/__control/v1";
export const CONTROL_TOKEN_HEADER = "x-control-token";

export interface ControlDependencies {
  readonly controlToken: string;
  readonly log: RequestLog;
  readonly faults: FaultScript;
  readonly accounts: AccountStore;
  readonly realtimeFault: (fault: RealtimeFault) => void;
  readonly setProviderEmail: (provider: Provider, email: string) => void;
  readonly reset: () => void;
}

function tokenMatches(given: string | undefined, expected: string): boolean {
  if (given === undefined) return false;
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

export function createControlRoutes(deps: ControlDependencies): (exchange: Exchange) => Reply {
  const invalid = (what: string): Reply => jsonReply(400, { error: `invalid ${what}` });
  return (exchange) => {
    if (!tokenMatches(header(exchange, CONTROL_TOKEN_HEADER), deps.controlToken)) {
      return jsonReply(403, { error: "control token required" });
    }
    const route = `${exchange.method} ${exchange.path.slice(CONTROL_BASE.length)}`;
    const body = parseJsonBody(exchange);
    const value = body.ok ? body.value : undefined;
    switch (route) {
      case "GET /log":
        return jsonReply(200, { entries: deps.log.list() });
      case "POST /reset":
        deps.reset();
        return emptyReply(204);
      case "POST /faults": {
        const fault = parseScriptedFault(value);
        if (fault === null) return invalid("fault");
        deps.faults.add(fault);
        return emptyReply(204);
      }
      case "POST /realtime": {
        const fault = parseRealtimeFault(value);
        if (fault === null) return invalid("realtime fault");
        deps.realtimeFault(fault);
        return emptyReply(204);
      }
      case "GET /mail": {
        const email = exchange.query.get("email") ?? "";
        return jsonReply(200, {
          codes: deps.accounts
            .codesFor(email)
            .map(({ code, purpose, sentAt }) => ({ code, purpose, sentAt })),
        });
      }
      case "PUT /provider-account": {
        if (
          !isRecord(value) ||
          (value.provider !== "google" && value.provider !== "apple") ||
          typeof value.email !== "string"
        ) {
          return invalid("provider account");
        }
        deps.setProviderEmail(value.provider, value.email);
        return emptyReply(204);
      }
      default:
        return jsonReply(404, { error: "unknown control request" });
    }
  };
}
