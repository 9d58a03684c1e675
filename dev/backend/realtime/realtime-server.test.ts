import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { WebSocket } from "ws";
import { REALTIME_SOCKET_PATH, REALTIME_VSN } from "../../../app/backend/service";
import { backendWebSocket } from "../testing/backend-client";
import {
  signUpConfirmed,
  startTestBackend,
  type SignedIn,
  type TestBackend,
  STARTUP_MS,
} from "../testing/fixture";

let t: TestBackend;
let alice: SignedIn;
let bob: SignedIn;
beforeAll(async () => {
  t = await startTestBackend();
  alice = await signUpConfirmed(t.backend);
  bob = await signUpConfirmed(t.backend);
}, STARTUP_MS);
beforeEach(() => t.backend.reset());
afterAll(async () => t.dispose());

const TOPIC = `realtime:velandro-lobby-${"ab".repeat(32)}`;

interface Client {
  readonly ws: WebSocket;
  readonly frames: Record<string, unknown>[];
  readonly raw: { binary: boolean; size: number; text: string }[];
  send(frame: Record<string, unknown>): void;
  next(
    match: (frame: Record<string, unknown>) => boolean,
    ms?: number,
  ): Promise<Record<string, unknown>>;
}

function socketUrl(
  query = `apikey=${encodeURIComponent(t.backend.settings.publishableKey)}&vsn=${REALTIME_VSN}`,
): string {
  return `wss://local.velandro.test:${t.backend.port}${REALTIME_SOCKET_PATH}?${query}`;
}

async function open(query?: string): Promise<Client> {
  const Socket = backendWebSocket(t.backend);
  const ws = new Socket(socketUrl(query));
  const frames: Record<string, unknown>[] = [];
  const raw: Client["raw"] = [];
  const waiters: {
    match: (f: Record<string, unknown>) => boolean;
    resolve: (f: Record<string, unknown>) => void;
  }[] = [];
  ws.on("message", (data: Buffer, binary: boolean) => {
    const text = data.toString("utf8");
    raw.push({ binary, size: data.length, text });
    if (binary) return;
    const frame = JSON.parse(text) as Record<string, unknown>;
    frames.push(frame);
    for (const waiter of [...waiters]) {
      if (waiter.match(frame)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(frame);
      }
    }
  });
  await new Promise<void>((resolve, reject) => {
    ws.once("open", () => resolve());
    ws.once("error", reject);
  });
  return {
    ws,
    frames,
    raw,
    send: (frame) => ws.send(JSON.stringify(frame)),
    next: (match, ms = 3000) => {
      const found = frames.find(match);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no such frame")), ms);
        waiters.push({ match, resolve: (f) => (clearTimeout(timer), resolve(f)) });
      });
    },
  };
}

function joinFrame(token: string, ref: string) {
  return {
    event: "phx_join",
    topic: TOPIC,
    ref,
    join_ref: ref,
    payload: {
      access_token: token,
      config: {
        broadcast: { ack: false, self: false },
        postgres_changes: [],
        presence: { enabled: true, key: "" },
        private: true,
      },
    },
  };
}

const TRACK = {
  event: "presence",
  topic: TOPIC,
  payload: { type: "presence", event: "track", payload: { ready: true } },
};

describe("Phoenix frames", () => {
  it("replies to a heartbeat on the phoenix topic with its ref", async () => {
    const client = await open();
    client.send({ event: "heartbeat", topic: "phoenix", payload: {}, ref: "7", join_ref: null });
    const reply = await client.next((f) => f.event === "phx_reply" && f.ref === "7");
    expect(reply).toEqual({
      event: "phx_reply",
      topic: "phoenix",
      payload: { status: "ok", response: {} },
      ref: "7",
      join_ref: null,
    });
    client.ws.close();
  });

  it("answers a join with ok and the presence state; a bad token gets an error reply and no membership", async () => {
    const client = await open();
    client.send(joinFrame("not.a.token", "1"));
    const refused = await client.next((f) => f.event === "phx_reply" && f.ref === "1");
    expect(refused.payload).toMatchObject({ status: "error" });
    client.send(joinFrame(alice.accessToken, "2"));
    const joined = await client.next((f) => f.event === "phx_reply" && f.ref === "2");
    expect(joined).toEqual({
      event: "phx_reply",
      topic: TOPIC,
      payload: { status: "ok", response: { postgres_changes: [] } },
      ref: "2",
      join_ref: "2",
    });
    expect(await client.next((f) => f.event === "presence_state")).toMatchObject({
      topic: TOPIC,
      payload: {},
    });
    client.ws.close();
  });

  it("fans presence out between two sockets: joins, the late joiner's state, and leaves on close", async () => {
    const first = await open();
    first.send(joinFrame(alice.accessToken, "1"));
    await first.next((f) => f.event === "presence_state");
    first.send({ ...TRACK, ref: "2", join_ref: "1" });
    expect(await first.next((f) => f.event === "phx_reply" && f.ref === "2")).toMatchObject({
      payload: { status: "ok" },
    });
    const ownJoin = await first.next((f) => f.event === "presence_diff");
    const joins = (
      ownJoin.payload as { joins: Record<string, { metas: Record<string, unknown>[] }> }
    ).joins;
    const [aliceKey] = Object.keys(joins);
    expect(joins[aliceKey ?? ""]?.metas[0]).toMatchObject({
      ready: true,
      phx_ref: expect.any(String),
    });

    const second = await open();
    second.send(joinFrame(bob.accessToken, "1"));
    const state = await second.next((f) => f.event === "presence_state");
    expect(Object.keys(state.payload as object)).toEqual([aliceKey]);
    second.send({ ...TRACK, ref: "2", join_ref: "1" });
    const seenByFirst = await first.next(
      (f) =>
        f.event === "presence_diff" &&
        Object.keys((f.payload as { joins: object }).joins).some((k) => k !== aliceKey),
    );
    expect(Object.keys((seenByFirst.payload as { leaves: object }).leaves)).toEqual([]);

    second.ws.close();
    const leave = await first.next(
      (f) =>
        f.event === "presence_diff" &&
        Object.keys((f.payload as { leaves: object }).leaves).length === 1,
    );
    expect(Object.keys((leave.payload as { leaves: object }).leaves)).not.toContain(aliceKey);
    expect(JSON.stringify([...first.frames, ...second.frames])).not.toMatch(
      /access_token|refresh_token/,
    );
    first.ws.close();
  });

  it("untrack and leave send the leave diff, the leave reply and a close", async () => {
    const a = await open();
    const b = await open();
    for (const [client, who] of [
      [a, alice],
      [b, bob],
    ] as const) {
      client.send(joinFrame(who.accessToken, "1"));
      await client.next((f) => f.event === "presence_state");
    }
    b.send({ ...TRACK, ref: "2", join_ref: "1" });
    await a.next((f) => f.event === "presence_diff");
    b.send({
      event: "presence",
      topic: TOPIC,
      ref: "3",
      join_ref: "1",
      payload: { type: "presence", event: "untrack" },
    });
    await a.next(
      (f) =>
        f.event === "presence_diff" &&
        Object.keys((f.payload as { leaves: object }).leaves).length === 1,
    );
    b.send({ event: "phx_leave", topic: TOPIC, ref: "4", join_ref: "1", payload: {} });
    expect(await b.next((f) => f.event === "phx_reply" && f.ref === "4")).toMatchObject({
      payload: { status: "ok" },
    });
    expect(await b.next((f) => f.event === "phx_close")).toMatchObject({ topic: TOPIC });
    a.ws.close();
    b.ws.close();
  });

  it("logs the frames it received", async () => {
    const client = await open();
    client.send({ event: "heartbeat", topic: "phoenix", payload: {}, ref: "9", join_ref: null });
    await client.next((f) => f.ref === "9");
    expect(
      t.backend
        .log()
        .filter((e) => e.kind === "frame")
        .map((e) => JSON.parse((e as { text: string }).text).ref),
    ).toEqual(["9"]);
    client.ws.close();
  });

  it.each([
    ["a wrong apikey", "apikey=sb_publishable_nope&vsn=1.0.0"],
    ["another serializer version", `apikey=KEY&vsn=2.0.0`],
  ])("refuses the upgrade with %s", async (_name, query) => {
    await expect(
      open(query.replace("KEY", encodeURIComponent(t.backend.settings.publishableKey))),
    ).rejects.toThrow(/Unexpected server response: 40[01]/);
  });
});

describe("realtime faults", () => {
  async function joined(): Promise<Client> {
    const client = await open();
    client.send(joinFrame(alice.accessToken, "1"));
    await client.next((f) => f.event === "presence_state");
    return client;
  }

  it.each([
    [
      "broadcast",
      (c: Client) => c.frames.some((f) => f.event === "broadcast" && f.topic === TOPIC),
    ],
    [
      "token-frame",
      (c: Client) => c.raw.some((r) => !r.binary && r.text.includes("refresh_token")),
    ],
    ["binary", (c: Client) => c.raw.some((r) => r.binary)],
    ["oversize", (c: Client) => c.raw.some((r) => r.size > 262_144)],
  ] as const)("%s reaches the open socket", async (kind, seen) => {
    const client = await joined();
    t.backend.realtimeFault({ kind } as never);
    await expect.poll(() => seen(client)).toBe(true);
    client.ws.close();
  });

  it("drop closes the socket", async () => {
    const client = await joined();
    const closed = new Promise((resolve) => client.ws.once("close", resolve));
    t.backend.realtimeFault({ kind: "drop" });
    await closed;
  });

  it("a stalled handshake never opens, and the next one does", async () => {
    t.backend.realtimeFault({ kind: "stall-handshake" });
    const Socket = backendWebSocket(t.backend);
    const stalled = new Socket(socketUrl(), []);
    let opened = false;
    stalled.on("open", () => (opened = true));
    stalled.on("error", () => undefined);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(opened).toBe(false);
    stalled.terminate();
    const client = await open();
    client.ws.close();
  });
});
