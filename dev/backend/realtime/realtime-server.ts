// The realtime WebSocket: Phoenix v1 JSON frames, heartbeat replies on "phoenix", channel join and
// leave with their replies, presence track and untrack fanned out to every member of the topic.
// A join needs a valid access token; no frame the server sends carries one.
import { randomUUID } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocket, WebSocketServer, type RawData } from "ws";
import {
  REALTIME_EVENTS as EV,
  REALTIME_HEARTBEAT_TOPIC,
  REALTIME_SOCKET_PATH,
  REALTIME_TOPIC_PREFIX,
  REALTIME_VSN,
  type ChannelFrame,
} from "../../../app/backend/service";
import { verifyAccessToken } from "../auth/jwt";
import type { RealtimeFault } from "../control/faults";
import type { RequestLog } from "../control/request-log";
import { isRecord } from "../http/exchange";
import { PresenceHub, type Delivery } from "./presence-hub";

export interface RealtimeDependencies {
  readonly publishableKey: string;
  readonly jwtSecret: string;
  readonly nowSeconds: () => number;
  readonly log: RequestLog;
}

/** Frames larger than this from a client close its socket, as the hosted service does. */
const INCOMING_FRAME_LIMIT = 1_048_576;

export class RealtimeServer {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: INCOMING_FRAME_LIMIT });
  private readonly sockets = new Map<string, WebSocket>();
  private readonly stalled = new Set<Duplex>();
  private readonly hub = new PresenceHub();
  private stallNextHandshake = false;

  constructor(private readonly deps: RealtimeDependencies) {}

  /** Takes the upgrade when it is the realtime path; answers false for other paths. */
  handleUpgrade(request: IncomingMessage, socket: Duplex, head: Buffer): boolean {
    const url = new URL(request.url ?? "/", "https://local");
    if (url.pathname !== REALTIME_SOCKET_PATH) return false;
    if (url.searchParams.get("apikey") !== this.deps.publishableKey) {
      socket.end(
        'HTTP/1.1 401 Unauthorized\r\ncontent-type: application/json\r\nconnection: close\r\n\r\n{"message":"Invalid API key"}',
      );
      return true;
    }
    if (url.searchParams.get("vsn") !== REALTIME_VSN) {
      socket.end("HTTP/1.1 400 Bad Request\r\nconnection: close\r\n\r\n");
      return true;
    }
    if (this.stallNextHandshake) {
      this.stallNextHandshake = false;
      this.stalled.add(socket);
      socket.on("close", () => this.stalled.delete(socket));
      return true;
    }
    this.wss.handleUpgrade(request, socket, head, (ws) => this.accept(ws));
    return true;
  }

  applyFault(fault: RealtimeFault): void {
    if (fault.kind === "stall-handshake") {
      this.stallNextHandshake = true;
      return;
    }
    for (const [connection, ws] of this.sockets) {
      const topic = this.hub.topicsOf(connection)[0] ?? `${REALTIME_TOPIC_PREFIX}none`;
      switch (fault.kind) {
        case "text":
          ws.send(fault.text);
          break;
        case "broadcast":
          this.send(ws, {
            event: "broadcast",
            topic,
            payload: { type: "broadcast", event: "note", payload: {} },
            ref: null,
            join_ref: null,
          });
          break;
        case "token-frame":
          this.send(ws, {
            event: EV.presenceDiff,
            topic,
            payload: {
              joins: { leak: { metas: [{ refresh_token: "not-for-the-page", phx_ref: "leak" }] } },
              leaves: {},
            },
            ref: null,
            join_ref: null,
          });
          break;
        case "binary":
          ws.send(Buffer.from([0x01, 0x02, 0x03]), { binary: true });
          break;
        case "oversize": {
          const padding = "x".repeat(fault.bytes);
          this.send(ws, {
            event: EV.presenceDiff,
            topic,
            payload: { joins: {}, leaves: {}, padding },
            ref: null,
            join_ref: null,
          });
          break;
        }
        case "drop":
          ws.terminate();
          break;
      }
    }
  }

  reset(): void {
    this.stallNextHandshake = false;
    for (const ws of this.sockets.values()) ws.terminate();
    for (const socket of this.stalled) socket.destroy();
    this.sockets.clear();
    this.hub.clear();
  }

  close(): void {
    this.reset();
    this.wss.close();
  }

  private accept(ws: WebSocket): void {
    const connection = randomUUID();
    this.sockets.set(connection, ws);
    ws.on("message", (data: RawData, binary: boolean) => {
      if (binary) return;
      const text = Buffer.isBuffer(data)
        ? data.toString("utf8")
        : Buffer.from(data as ArrayBuffer).toString("utf8");
      this.deps.log.add({ kind: "frame", connection, text });
      this.onFrame(connection, ws, text);
    });
    ws.on("close", () => {
      this.sockets.delete(connection);
      this.deliver(this.hub.drop(connection));
    });
    ws.on("error", () => ws.terminate());
  }

  private send(ws: WebSocket, frame: ChannelFrame): void {
    if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(frame));
  }

  private deliver(deliveries: readonly Delivery[]): void {
    for (const delivery of deliveries) {
      const ws = this.sockets.get(delivery.connection);
      if (ws) this.send(ws, delivery.frame);
    }
  }

  private reply(
    ws: WebSocket,
    frame: ChannelFrame,
    status: "ok" | "error",
    response: unknown,
  ): void {
    this.send(ws, {
      event: EV.reply,
      topic: frame.topic,
      payload: { status, response },
      ref: frame.ref,
      join_ref: frame.join_ref,
    });
  }

  private validToken(payload: Record<string, unknown>): boolean {
    const token = payload.access_token;
    return (
      typeof token === "string" &&
      verifyAccessToken(this.deps.jwtSecret, token, this.deps.nowSeconds()).ok
    );
  }

  private onFrame(connection: string, ws: WebSocket, text: string): void {
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return;
    }
    if (!isRecord(parsed) || typeof parsed.event !== "string" || typeof parsed.topic !== "string")
      return;
    const ref = typeof parsed.ref === "string" ? parsed.ref : null;
    const joinRef = typeof parsed.join_ref === "string" ? parsed.join_ref : null;
    const frame: ChannelFrame = {
      event: parsed.event,
      topic: parsed.topic,
      payload: parsed.payload,
      ref,
      join_ref: joinRef,
    };
    const payload = isRecord(frame.payload) ? frame.payload : {};

    if (frame.topic === REALTIME_HEARTBEAT_TOPIC) {
      if (frame.event === EV.heartbeat) this.reply(ws, frame, "ok", {});
      return;
    }
    if (!frame.topic.startsWith(REALTIME_TOPIC_PREFIX)) return;
    switch (frame.event) {
      case EV.join: {
        if (!this.validToken(payload)) {
          this.reply(ws, frame, "error", { reason: "Unauthorized: invalid access token" });
          return;
        }
        const config = isRecord(payload.config) ? payload.config : {};
        const presence = isRecord(config.presence) ? config.presence : {};
        const key = typeof presence.key === "string" ? presence.key : "";
        this.reply(ws, frame, "ok", { postgres_changes: [] });
        this.deliver(this.hub.join(frame.topic, connection, key, joinRef));
        return;
      }
      case EV.accessToken:
        if (!this.validToken(payload)) {
          this.send(ws, {
            event: EV.system,
            topic: frame.topic,
            payload: { status: "error", message: "Invalid access token", extension: "system" },
            ref: null,
            join_ref: null,
          });
        }
        return;
      case EV.presence: {
        if (!this.hub.isMember(frame.topic, connection)) return;
        if (payload.event === "track") {
          this.deliver(
            this.hub.track(
              frame.topic,
              connection,
              isRecord(payload.payload) ? payload.payload : {},
            ),
          );
        } else if (payload.event === "untrack") {
          this.deliver(this.hub.untrack(frame.topic, connection));
        }
        return;
      }
      case EV.leave:
        this.reply(ws, frame, "ok", {});
        this.deliver(this.hub.leave(frame.topic, connection));
        this.send(ws, {
          event: EV.close,
          topic: frame.topic,
          payload: {},
          ref: frame.ref,
          join_ref: frame.join_ref,
        });
        return;
    }
  }
}
