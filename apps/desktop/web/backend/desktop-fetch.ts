// A fetch for the backend client library that never opens a connection of its own: every request
// to the backend's origin goes through the host's gateway, and an abort cancels the host call.
import type { HostBridge } from "../host/bridge";
import { base64ToBytes, bytesToBase64 } from "../host/base64";

const NULL_BODY_STATUSES = new Set([204, 205, 304]);

interface GatewayReply {
  readonly status: number;
  readonly headers: Record<string, string>;
  readonly body: string;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("Aborted", "AbortError");
}

function throwIfAborted(signal: AbortSignal): void {
  if (signal.aborted) throw abortReason(signal);
}

function readReply(value: unknown): GatewayReply {
  if (typeof value !== "object" || value === null) throw new Error("reply");
  const { status, headers, body } = value as Record<string, unknown>;
  if (!Number.isInteger(status) || (status as number) < 200 || (status as number) > 599)
    throw new Error("status");
  if (typeof headers !== "object" || headers === null || Array.isArray(headers))
    throw new Error("headers");
  const plain: Record<string, string> = {};
  for (const [name, text] of Object.entries(headers)) {
    if (typeof text !== "string") throw new Error("header");
    plain[name] = text;
  }
  if (typeof body !== "string") throw new Error("body");
  return { status: status as number, headers: plain, body };
}

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export function desktopFetch(
  origin: string,
  bridge: HostBridge,
  randomUUID: () => string = () => crypto.randomUUID(),
): FetchFunction {
  return async (input, init) => {
    const request = new Request(input, init);
    const address = new URL(request.url);
    if (address.origin !== origin) throw new TypeError("Unexpected destination");
    const signal = request.signal;
    throwIfAborted(signal);
    const headers: Record<string, string> = {};
    request.headers.forEach((value, name) => {
      headers[name] = value;
    });
    // Where a web view does not expose `Request.body`, an empty read stands for no body.
    const bytes = request.body === null ? null : new Uint8Array(await request.arrayBuffer());
    const body =
      bytes === null || (request.body === undefined && bytes.length === 0)
        ? null
        : bytesToBase64(bytes);
    throwIfAborted(signal);
    const id = randomUUID();
    const onAbort = () => {
      bridge.invoke("cancel_call", { id }).catch(() => undefined);
    };
    signal.addEventListener("abort", onAbort, { once: true });
    try {
      const reply = readReply(
        await bridge.invoke("rider_call", {
          id,
          request: {
            method: request.method,
            path: address.pathname,
            query: address.search.replace(/^\?/, ""),
            headers,
            body,
          },
        }),
      );
      throwIfAborted(signal);
      const nullBody = request.method === "HEAD" || NULL_BODY_STATUSES.has(reply.status);
      const bytes = nullBody ? null : (base64ToBytes(reply.body) as Uint8Array<ArrayBuffer>);
      return new Response(bytes, { status: reply.status, headers: reply.headers });
    } catch {
      if (signal.aborted) throw abortReason(signal);
      throw new TypeError("Network request failed");
    } finally {
      signal.removeEventListener("abort", onAbort);
    }
  };
}
