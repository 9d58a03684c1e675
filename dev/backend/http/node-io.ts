// The Node side of one exchange: reading a body within its limit and writing a reply.
import type { IncomingMessage, ServerResponse } from "node:http";
import { AUTH_BASE, STORAGE_BASE } from "../../../app/backend/service";
import { jsonReply, type Reply } from "./exchange";

/** Request bodies larger than these are refused before they are read. */
const BODY_LIMITS: readonly (readonly [string, number])[] = [
  [AUTH_BASE, 1_048_576],
  [STORAGE_BASE, 52_428_800],
];
const DEFAULT_BODY_LIMIT = 8_388_608;

export function bodyLimit(path: string): number {
  return BODY_LIMITS.find(([prefix]) => path.startsWith(`${prefix}/`))?.[1] ?? DEFAULT_BODY_LIMIT;
}

export const TOO_LARGE: Reply = jsonReply(413, { message: "Payload too large" });

export function readBody(request: IncomingMessage, limit: number): Promise<Buffer | null> {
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

export function lowerHeaders(request: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(request.headers)) {
    if (value !== undefined) out[name] = Array.isArray(value) ? value.join(", ") : value;
  }
  return out;
}

export function writeReply(
  response: ServerResponse,
  reply: Reply,
  extraHeaders: Record<string, string> = {},
): void {
  const headers: Record<string, string | number> = { ...reply.headers, ...extraHeaders };
  if (reply.body !== null) headers["content-length"] = reply.body.length;
  response.writeHead(reply.status, headers);
  response.end(reply.body ?? undefined);
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
