// The local stand-in of the backend service, for development and tests: HTTPS on 127.0.0.1 with
// its own CA, auth, the REST schema on PGlite, edge-function and storage routing, realtime
// presence, and the test control path. Everything lives in one data folder and survives restarts.
import { createServer, type Server } from "node:https";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Socket } from "node:net";
import { join } from "node:path";
import { AUTH_BASE, AUTH_PATHS, STORAGE_BASE } from "../../app/backend/service";
import { AccountStore, type CodeRecord, type Provider } from "./auth/accounts";
import { createAuthRoutes } from "./auth/auth-routes";
import { CONTROL_BASE, createControlRoutes } from "./control/control-routes";
import {
  FaultScript,
  type HttpFault,
  type RealtimeFault,
  type ScriptedFault,
} from "./control/faults";
import { RequestLog, type LogEntry } from "./control/request-log";
import { Database } from "./db/database";
import { createFunctionRoutes, type EdgeFunction } from "./functions/function-routes";
import { builtInFunctions } from "./functions/registry";
import { header, jsonReply, type Exchange, type Reply, type Route } from "./http/exchange";
import { ensureKeys } from "./keys";
import { RealtimeServer } from "./realtime/realtime-server";
import { createRestRoutes } from "./rest/rest-routes";
import {
  settingsFor,
  writeSettingsFile,
  LOCAL_BACKEND_ADDRESS,
  LOCAL_BACKEND_HOST,
  type BackendSettingsFile,
} from "./settings-file";
import { ObjectStore } from "./storage/object-store";
import { createStorageRoutes, type BucketRule } from "./storage/storage-routes";
import { ensureTls } from "./tls";

export interface LocalBackendOptions {
  readonly dataDir: string;
  /** 0 picks a free port. */
  readonly port?: number;
  /** Where to write the settings file; none when absent. */
  readonly settingsFile?: string;
  readonly accessTokenSeconds?: number;
  /** Extra buckets and functions, beside the built-in ones. */
  readonly buckets?: ReadonlyMap<string, BucketRule>;
  readonly functions?: ReadonlyMap<string, EdgeFunction>;
  /** Prints e-mail codes to the console (the default). */
  readonly printCodes?: boolean;
}

export interface LocalBackend {
  readonly settings: BackendSettingsFile;
  readonly port: number;
  readonly ca: string;
  readonly controlToken: string;
  readonly log: () => readonly LogEntry[];
  readonly addFault: (fault: Omit<ScriptedFault, "remaining"> & { times?: number }) => void;
  readonly realtimeFault: (fault: RealtimeFault) => void;
  readonly codes: (email: string) => readonly CodeRecord[];
  readonly setProviderEmail: (provider: Provider, email: string) => void;
  /** Runs SQL as the database owner, as the service's own functions do (seeding, checks). */
  readonly serviceQuery: <Row>(text: string, params?: readonly unknown[]) => Promise<Row[]>;
  /** Clears the log, faults and open sockets; accounts and rows stay. */
  readonly reset: () => void;
  readonly stop: () => Promise<void>;
}

/** Request bodies larger than these are refused before they are read. */
const BODY_LIMITS: readonly (readonly [string, number])[] = [
  [AUTH_BASE, 1_048_576],
  [STORAGE_BASE, 52_428_800],
];
const DEFAULT_BODY_LIMIT = 8_388_608;

function bodyLimit(path: string): number {
  return BODY_LIMITS.find(([prefix]) => path.startsWith(`${prefix}/`))?.[1] ?? DEFAULT_BODY_LIMIT;
}

const TOO_LARGE: Reply = jsonReply(413, { message: "Payload too large" });

function readBody(request: IncomingMessage, limit: number): Promise<Buffer | null> {
  const declared = Number(request.headers["content-length"] ?? "0");
  if (Number.isFinite(declared) && declared > limit) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        resolve(null);
        request.removeAllListeners("data");
        request.resume();
        return;
      }
      chunks.push(chunk);
    });
    request.on("end", () => resolve(Buffer.concat(chunks)));
    request.on("error", reject);
  });
}

function lowerHeaders(request: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(request.headers)) {
    if (value !== undefined) out[name] = Array.isArray(value) ? value.join(", ") : value;
  }
  return out;
}

function writeReply(
  response: ServerResponse,
  reply: Reply,
  extraHeaders: Record<string, string> = {},
): void {
  const headers: Record<string, string | number> = { ...reply.headers, ...extraHeaders };
  if (reply.body !== null) headers["content-length"] = reply.body.length;
  response.writeHead(reply.status, headers);
  response.end(reply.body ?? undefined);
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** The hosted gateway wants "apikey" on every call but the browser's authorize page. */
function apiKeyRefusal(exchange: Exchange, publishableKey: string): Reply | null {
  if (exchange.path === AUTH_PATHS.authorize) return null;
  const key = header(exchange, "apikey");
  if (key === undefined) return jsonReply(401, { message: "No API key found in request" });
  if (key !== publishableKey) return jsonReply(401, { message: "Invalid API key" });
  return null;
}

export async function startLocalBackend(options: LocalBackendOptions): Promise<LocalBackend> {
  const keys = await ensureKeys(options.dataDir);
  const tls = await ensureTls(join(options.dataDir, "tls"), [LOCAL_BACKEND_HOST]);
  const database = await Database.open(join(options.dataDir, "pglite"));
  const accounts = await AccountStore.open(options.dataDir);
  const objects = new ObjectStore(join(options.dataDir, "objects"));
  const log = new RequestLog();
  const faults = new FaultScript();
  const nowSeconds = (): number => Math.floor(Date.now() / 1000);
  const providerEmails = new Map<Provider, string>();
  const printCodes = options.printCodes ?? true;
  const openSockets = new Set<Socket>();
  let origin = "";

  const realtime = new RealtimeServer({
    publishableKey: keys.publishableKey,
    jwtSecret: keys.jwtSecret,
    nowSeconds,
    log,
  });
  const common = { jwtSecret: keys.jwtSecret, publishableKey: keys.publishableKey, nowSeconds };
  const routes: Route[] = [
    createAuthRoutes({
      accounts,
      jwtSecret: keys.jwtSecret,
      issuer: () => `${origin}${AUTH_BASE}`,
      accessTokenSeconds: options.accessTokenSeconds ?? 3600,
      nowSeconds,
      mail: {
        sent: (email, purpose, code) => {
          if (printCodes) console.log(`[local backend] ${purpose} code for ${email}: ${code}`);
        },
      },
      registerUser: async (account) => {
        await database.asService(
          "insert into auth.users (id, email) values ($1, $2) on conflict (id) do nothing",
          [account.id, account.email],
        );
      },
      providerEmail: (provider) =>
        providerEmails.get(provider) ?? `${provider}.rider@${LOCAL_BACKEND_HOST}`,
    }),
    createRestRoutes({ database, ...common }),
    createFunctionRoutes({
      functions: new Map([...builtInFunctions(), ...(options.functions ?? [])]),
      ...common,
    }),
    createStorageRoutes({ buckets: options.buckets ?? new Map(), objects, ...common }),
  ];

  const reset = (): void => {
    log.clear();
    faults.clear();
    realtime.reset();
  };
  const control = createControlRoutes({
    controlToken: keys.controlToken,
    log,
    faults,
    accounts,
    realtimeFault: (fault) => realtime.applyFault(fault),
    setProviderEmail: (provider, email) => providerEmails.set(provider, email),
    reset,
  });

  async function route(exchange: Exchange): Promise<Reply> {
    const refusal = apiKeyRefusal(exchange, keys.publishableKey);
    if (refusal) return refusal;
    for (const handler of routes) {
      const reply = await handler(exchange);
      if (reply !== null) return reply;
    }
    return jsonReply(404, { message: "no Route matched with those values" });
  }

  async function answerWithFault(
    response: ServerResponse,
    fault: HttpFault | null,
    exchange: Exchange,
  ): Promise<void> {
    switch (fault?.kind) {
      case "error":
        return writeReply(
          response,
          jsonReply(fault.status, fault.body ?? { message: "scripted failure" }, {
            ...fault.headers,
          }),
        );
      case "stall":
        return; // never answered; the socket is ended by the client or at stop
      case "drop":
        response.socket?.destroy();
        return;
      case "redirect":
        return writeReply(response, {
          status: 302,
          headers: { location: fault.location },
          body: null,
        });
      case "oversize-length":
        response.writeHead(200, {
          "content-type": "application/json",
          "content-length": fault.declaredLength,
        });
        response.write("[");
        setTimeout(() => response.socket?.destroy(), 200);
        return;
      case "delay":
        await sleep(fault.ms);
        return writeReply(response, await route(exchange));
      case "set-cookie":
        return writeReply(response, await route(exchange), { "set-cookie": fault.cookie });
      case "slow-drip": {
        const reply = await route(exchange);
        const body = reply.body ?? Buffer.alloc(0);
        response.writeHead(reply.status, { ...reply.headers, "content-length": body.length });
        for (let i = 0; i < body.length && !response.destroyed; i++) {
          response.write(body.subarray(i, i + 1));
          await sleep(fault.intervalMs);
        }
        response.end();
        return;
      }
      default:
        return writeReply(response, await route(exchange));
    }
  }

  async function handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(request.url ?? "/", "https://local");
    const body = await readBody(request, bodyLimit(url.pathname));
    const exchange: Exchange = {
      method: (request.method ?? "GET").toUpperCase(),
      path: url.pathname,
      query: url.searchParams,
      headers: request.headers,
      body: body ?? Buffer.alloc(0),
    };
    if (url.pathname.startsWith(`${CONTROL_BASE}/`)) return writeReply(response, control(exchange));
    log.add({
      kind: "http",
      method: exchange.method,
      path: exchange.path,
      query: url.search.startsWith("?") ? url.search.slice(1) : url.search,
      headers: lowerHeaders(request),
      body: exchange.body.toString("base64"),
    });
    if (body === null) return writeReply(response, TOO_LARGE, { connection: "close" });
    await answerWithFault(response, faults.take(exchange.method, exchange.path), exchange);
  }

  const server: Server = createServer({ key: tls.key, cert: tls.cert }, (request, response) => {
    handle(request, response).catch((error: unknown) => {
      console.error("[local backend] request failed:", error);
      if (!response.headersSent)
        writeReply(response, jsonReply(500, { message: "An unexpected error occurred" }));
      else response.destroy();
    });
  });
  server.on("secureConnection", (socket: Socket) => {
    openSockets.add(socket);
    socket.on("close", () => openSockets.delete(socket));
  });
  server.on("upgrade", (request: IncomingMessage, socket: Socket, head: Buffer) => {
    if (!realtime.handleUpgrade(request, socket, head)) socket.destroy();
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, LOCAL_BACKEND_ADDRESS, () => resolve());
  });
  const address = server.address();
  const port = typeof address === "object" && address !== null ? address.port : 0;
  const settings = settingsFor(port, keys.publishableKey, tls.caFile);
  origin = settings.url;
  if (options.settingsFile !== undefined) await writeSettingsFile(options.settingsFile, settings);

  return {
    settings,
    port,
    ca: tls.ca,
    controlToken: keys.controlToken,
    log: () => log.list(),
    addFault: (fault) => faults.add({ ...fault, remaining: fault.times ?? 1 }),
    realtimeFault: (fault) => realtime.applyFault(fault),
    codes: (email) => accounts.codesFor(email),
    setProviderEmail: (provider, email) => providerEmails.set(provider, email),
    serviceQuery: (text, params) => database.asService(text, params),
    reset,
    stop: async () => {
      realtime.close();
      const closed = new Promise<void>((resolve) => server.close(() => resolve()));
      for (const socket of openSockets) socket.destroy();
      await closed;
      await database.close();
    },
  };
}
