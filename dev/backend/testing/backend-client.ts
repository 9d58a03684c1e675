// How tests reach the local backend by its real address: the host name resolves to 127.0.0.1 and
// only the backend's own CA is trusted. Gives a fetch for the client library, a raw request helper
// that keeps every header, and a WebSocket class for the realtime client.
import { request as httpsRequest } from "node:https";
import type { LookupFunction } from "node:net";
import { WebSocket, type ClientOptions } from "ws";
import type { LocalBackend } from "../local-backend";
import { CONTROL_BASE, CONTROL_TOKEN_HEADER } from "../control/control-routes";
import { LOCAL_BACKEND_ADDRESS, LOCAL_BACKEND_HOST } from "../settings-file";

export const lookupLocal: LookupFunction = (hostname, options, callback) => {
  if (hostname !== LOCAL_BACKEND_HOST) {
    callback(new Error(`unexpected host ${hostname}`), "", 4);
    return;
  }
  if (typeof options === "object" && options !== null && (options as { all?: boolean }).all) {
    (callback as unknown as (e: null, addresses: { address: string; family: number }[]) => void)(
      null,
      [{ address: LOCAL_BACKEND_ADDRESS, family: 4 }],
    );
    return;
  }
  callback(null, LOCAL_BACKEND_ADDRESS, 4);
};

export interface RawAnswer {
  readonly status: number;
  readonly headers: Readonly<Record<string, string | string[] | undefined>>;
  readonly body: Buffer;
  readonly text: string;
  json(): unknown;
}

export interface RawRequest {
  readonly method?: string;
  readonly path: string;
  readonly query?: string;
  readonly headers?: Readonly<Record<string, string>>;
  readonly body?: string | Buffer;
  readonly timeoutMs?: number;
}

/** One request with exactly these headers (plus "apikey" unless given as "" to leave it out). */
export function rawRequest(backend: LocalBackend, options: RawRequest): Promise<RawAnswer> {
  const headers: Record<string, string> = {
    apikey: backend.settings.publishableKey,
    ...options.headers,
  };
  if (headers.apikey === "") delete headers.apikey;
  const path = options.query ? `${options.path}?${options.query}` : options.path;
  return new Promise((resolve, reject) => {
    const req = httpsRequest(
      {
        host: LOCAL_BACKEND_HOST,
        port: backend.port,
        method: options.method ?? "GET",
        path,
        headers,
        ca: backend.ca,
        lookup: lookupLocal,
        agent: false,
        timeout: options.timeoutMs ?? 10_000,
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (chunk: Buffer) => chunks.push(chunk));
        res.on("end", () => {
          const body = Buffer.concat(chunks);
          const text = body.toString("utf8");
          resolve({
            status: res.statusCode ?? 0,
            headers: res.headers,
            body,
            text,
            json: () => JSON.parse(text) as unknown,
          });
        });
        res.on("error", reject);
      },
    );
    req.on("timeout", () => req.destroy(new Error("timed out")));
    req.on("error", reject);
    req.end(options.body);
  });
}

export function controlRequest(
  backend: LocalBackend,
  method: string,
  path: string,
  body?: unknown,
): Promise<RawAnswer> {
  return rawRequest(backend, {
    method,
    path: `${CONTROL_BASE}${path}`,
    headers: { [CONTROL_TOKEN_HEADER]: backend.controlToken, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<Buffer | undefined> {
  if (body === null || body === undefined) return undefined;
  if (typeof body === "string") return Buffer.from(body);
  if (body instanceof URLSearchParams) return Buffer.from(body.toString());
  if (body instanceof ArrayBuffer) return Buffer.from(body);
  if (ArrayBuffer.isView(body)) return Buffer.from(body.buffer, body.byteOffset, body.byteLength);
  if (body instanceof Blob) return Buffer.from(await body.arrayBuffer());
  throw new Error("unsupported body in test fetch");
}

/** A fetch over the backend's CA and name, for the client library. */
export function backendFetch(backend: LocalBackend): typeof fetch {
  return async (input, init) => {
    const request = input instanceof Request ? input : null;
    const url = new URL(request ? request.url : input.toString());
    const headers = new Headers(init?.headers ?? request?.headers);
    const method = init?.method ?? request?.method ?? "GET";
    const body = await bodyBytes(init?.body ?? (request ? await request.arrayBuffer() : undefined));
    const signal = init?.signal ?? request?.signal;
    if (signal?.aborted) throw new DOMException("Aborted", "AbortError");
    const answer = await rawRequest(backend, {
      method,
      path: url.pathname,
      query: url.search.slice(1),
      headers: Object.fromEntries(headers.entries()),
      body,
    });
    const out = new Headers();
    for (const [name, value] of Object.entries(answer.headers)) {
      if (value !== undefined) out.set(name, Array.isArray(value) ? value.join(", ") : value);
    }
    const empty = answer.status === 204 || answer.status === 304 || method === "HEAD";
    return new Response(empty ? null : new Uint8Array(answer.body), {
      status: answer.status,
      headers: out,
    });
  };
}

/** A WebSocket class that reaches the backend's realtime path, for the client library's transport. */
export function backendWebSocket(backend: LocalBackend): typeof WebSocket {
  // ws hands its options on to the TLS request, which takes `lookup`.
  const options = { ca: backend.ca, lookup: lookupLocal } as ClientOptions;
  return class extends WebSocket {
    constructor(address: string | URL, protocols?: string | string[]) {
      super(address, protocols ?? [], options);
    }
  } as typeof WebSocket;
}
