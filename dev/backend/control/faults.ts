// Scripted faults for tests: each names a method and path (exact, or a prefix ending in "*") and
// is used up after `times` matching requests. Realtime faults act on the open sockets at once,
// except the stalled handshake, which waits for the next upgrade.
import { isRecord } from "../http/exchange";

export type HttpFault =
  | {
      readonly kind: "error";
      readonly status: number;
      readonly body?: unknown;
      readonly headers?: Readonly<Record<string, string>>;
    }
  | { readonly kind: "delay"; readonly ms: number }
  | { readonly kind: "stall" }
  | { readonly kind: "drop" }
  | { readonly kind: "redirect"; readonly location: string }
  | { readonly kind: "oversize-length"; readonly declaredLength: number }
  | { readonly kind: "slow-drip"; readonly intervalMs: number }
  | { readonly kind: "set-cookie"; readonly cookie: string };

export interface ScriptedFault {
  readonly method: string | null;
  readonly path: string;
  remaining: number;
  readonly fault: HttpFault;
}

export type RealtimeFault =
  | { readonly kind: "text"; readonly text: string }
  | { readonly kind: "broadcast" }
  | { readonly kind: "token-frame" }
  | { readonly kind: "binary" }
  | { readonly kind: "oversize"; readonly bytes: number }
  | { readonly kind: "drop" }
  | { readonly kind: "stall-handshake" };

const POSITIVE = (value: unknown, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

export function parseHttpFault(value: unknown): HttpFault | null {
  if (!isRecord(value)) return null;
  switch (value.kind) {
    case "error": {
      if (!POSITIVE(value.status, 599) || value.status < 100) return null;
      const headers = value.headers;
      if (
        headers !== undefined &&
        (!isRecord(headers) || !Object.values(headers).every((h) => typeof h === "string"))
      )
        return null;
      return {
        kind: "error",
        status: value.status,
        body: value.body,
        headers: headers as Record<string, string> | undefined,
      };
    }
    case "delay":
      return POSITIVE(value.ms, 600_000) ? { kind: "delay", ms: value.ms } : null;
    case "stall":
    case "drop":
      return { kind: value.kind };
    case "redirect":
      return typeof value.location === "string"
        ? { kind: "redirect", location: value.location }
        : null;
    case "oversize-length":
      return POSITIVE(value.declaredLength, Number.MAX_SAFE_INTEGER)
        ? { kind: "oversize-length", declaredLength: value.declaredLength }
        : null;
    case "slow-drip":
      return POSITIVE(value.intervalMs, 60_000)
        ? { kind: "slow-drip", intervalMs: value.intervalMs }
        : null;
    case "set-cookie":
      return typeof value.cookie === "string" ? { kind: "set-cookie", cookie: value.cookie } : null;
    default:
      return null;
  }
}

export function parseScriptedFault(value: unknown): ScriptedFault | null {
  if (!isRecord(value) || typeof value.path !== "string") return null;
  const fault = parseHttpFault(value.fault);
  const method = value.method === undefined ? null : value.method;
  const times = value.times === undefined ? 1 : value.times;
  if (
    fault === null ||
    (method !== null && typeof method !== "string") ||
    !POSITIVE(times, 1_000_000) ||
    times === 0
  )
    return null;
  return {
    method: method === null ? null : method.toUpperCase(),
    path: value.path,
    remaining: times,
    fault,
  };
}

export function parseRealtimeFault(value: unknown): RealtimeFault | null {
  if (!isRecord(value)) return null;
  switch (value.kind) {
    case "text":
      return typeof value.text === "string" ? { kind: "text", text: value.text } : null;
    case "oversize":
      return { kind: "oversize", bytes: POSITIVE(value.bytes, 16_777_216) ? value.bytes : 262_145 };
    case "broadcast":
    case "token-frame":
    case "binary":
    case "drop":
    case "stall-handshake":
      return { kind: value.kind };
    default:
      return null;
  }
}

function matches(fault: ScriptedFault, method: string, path: string): boolean {
  if (fault.method !== null && fault.method !== method) return false;
  return fault.path.endsWith("*") ? path.startsWith(fault.path.slice(0, -1)) : path === fault.path;
}

export class FaultScript {
  private faults: ScriptedFault[] = [];

  add(fault: ScriptedFault): void {
    this.faults.push(fault);
  }

  /** The first scripted fault for this request, used once. */
  take(method: string, path: string): HttpFault | null {
    const found = this.faults.find((fault) => fault.remaining > 0 && matches(fault, method, path));
    if (found === undefined) return null;
    found.remaining--;
    this.faults = this.faults.filter((fault) => fault.remaining > 0);
    return found.fault;
  }

  clear(): void {
    this.faults = [];
  }
}
