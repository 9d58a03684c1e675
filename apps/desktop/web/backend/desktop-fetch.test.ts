import { describe, expect, it, vi } from "vitest";
import { desktopFetch } from "./desktop-fetch";
import { fakeBridge } from "./test-bridge";

const ORIGIN = "https://velandro.supabase.co";
const ID = "11111111-2222-4333-8444-555555555555";
const b64 = (text: string) => Buffer.from(text).toString("base64");

function fetchOver(reply: unknown) {
  const bridge = fakeBridge(async (command) => {
    if (command === "rider_call") {
      if (reply instanceof Error || typeof reply === "string") throw reply;
      return reply;
    }
    return null;
  });
  return { bridge, fetch: desktopFetch(ORIGIN, bridge, () => ID) };
}

describe("desktopFetch requests", () => {
  it("sends the path, the query without '?', lower-case headers and a base64 body", async () => {
    const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
    await fetch(`${ORIGIN}/rest/v1/rides?select=*&id=eq.1`, {
      method: "POST",
      headers: { "Content-Type": "application/json", ApiKey: "k" },
      body: '{"a":1}',
    });
    expect(bridge.calls).toEqual([
      {
        command: "rider_call",
        args: {
          id: ID,
          request: {
            method: "POST",
            path: "/rest/v1/rides",
            query: "select=*&id=eq.1",
            headers: { apikey: "k", "content-type": "application/json" },
            body: b64('{"a":1}'),
          },
        },
      },
    ]);
  });

  it.each([
    ["another host", "https://evil.example/rest/v1/x"],
    ["another scheme", "http://velandro.supabase.co/rest/v1/x"],
    ["another port", "https://velandro.supabase.co:8443/rest/v1/x"],
  ])("refuses %s without calling the host", async (_name, url) => {
    const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
    await expect(fetch(url)).rejects.toThrow(new TypeError("Unexpected destination"));
    expect(bridge.calls).toEqual([]);
  });

  it("sends a null body for a request without one", async () => {
    const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
    await fetch(`${ORIGIN}/auth/v1/user`);
    expect((bridge.calls[0]!.args.request as { body: unknown }).body).toBeNull();
  });
});

describe("desktopFetch answers", () => {
  it.each([
    ["GET", 200, b64("hello"), "hello"],
    ["HEAD", 200, b64("hello"), null],
    ["GET", 204, b64("ignored"), null],
    ["GET", 205, b64("ignored"), null],
    ["GET", 304, b64("ignored"), null],
    ["GET", 400, b64('{"error":"x"}'), '{"error":"x"}'],
  ])("%s answered %i gives body %j", async (method, status, body, expected) => {
    const { fetch } = fetchOver({ status, headers: { "content-type": "text/plain" }, body });
    const response = await fetch(`${ORIGIN}/x`, { method });
    expect(response.status).toBe(status);
    expect(response.headers.get("content-type")).toBe("text/plain");
    if (expected === null) expect(response.body).toBeNull();
    else expect(await response.text()).toBe(expected);
  });

  it.each([
    ["a host error kind", "network"],
    ["a framework error", new Error("bridge gone")],
    ["a reply that is not an object", 5],
    ["a missing status", { headers: {}, body: "" }],
    ["a status out of range", { status: 99, headers: {}, body: "" }],
    ["a header that is not text", { status: 200, headers: { a: 1 }, body: "" }],
    ["a body that is not base64", { status: 200, headers: {}, body: "%%%" }],
    ["a body that is not text", { status: 200, headers: {}, body: null }],
  ])("%s becomes 'Network request failed'", async (_name, reply) => {
    const { fetch } = fetchOver(reply);
    await expect(fetch(`${ORIGIN}/x`)).rejects.toThrow(new TypeError("Network request failed"));
  });
});

describe("desktopFetch aborts", () => {
  it("an already aborted signal throws its reason without calling the host", async () => {
    const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
    const controller = new AbortController();
    const reason = new Error("stop");
    controller.abort(reason);
    await expect(fetch(`${ORIGIN}/x`, { signal: controller.signal })).rejects.toBe(reason);
    expect(bridge.calls).toEqual([]);
  });

  it("aborting during the call cancels the same id and throws the reason", async () => {
    const controller = new AbortController();
    let rejectCall!: (kind: string) => void;
    const bridge = fakeBridge((command) =>
      command === "rider_call"
        ? new Promise((_resolve, reject) => (rejectCall = reject))
        : Promise.reject("invalid"),
    );
    const fetch = desktopFetch(ORIGIN, bridge, () => ID);
    const pending = fetch(`${ORIGIN}/x`, { signal: controller.signal });
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort();
    rejectCall("cancelled");
    const error = await pending.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DOMException);
    expect((error as DOMException).name).toBe("AbortError");
    expect(bridge.calls.map((c) => [c.command, c.args.id])).toEqual([
      ["rider_call", ID],
      ["cancel_call", ID],
    ]);
  });

  it("an abort after the reply arrives still throws the reason", async () => {
    const controller = new AbortController();
    const bridge = fakeBridge(async (command) => {
      if (command === "rider_call") {
        controller.abort(new Error("late"));
        return { status: 200, headers: {}, body: "" };
      }
      return null;
    });
    const fetch = desktopFetch(ORIGIN, bridge, () => ID);
    await expect(fetch(`${ORIGIN}/x`, { signal: controller.signal })).rejects.toThrow("late");
  });

  it("no cancel is sent once the call has ended", async () => {
    const controller = new AbortController();
    const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
    await fetch(`${ORIGIN}/x`, { signal: controller.signal });
    controller.abort();
    expect(bridge.calls.map((c) => c.command)).toEqual(["rider_call"]);
  });
});

describe("desktopFetch in a web view without Request.body", () => {
  it.each([
    ["a GET", undefined, null],
    ["a POST without a body", { method: "POST" }, null],
    ["a POST with a body", { method: "POST", body: "x" }, b64("x")],
  ])("%s sends body %j", async (_name, init, body) => {
    const Native = globalThis.Request;
    vi.stubGlobal(
      "Request",
      class extends Native {
        override get body(): null {
          return undefined as unknown as null;
        }
      },
    );
    try {
      const { bridge, fetch } = fetchOver({ status: 200, headers: {}, body: "" });
      await fetch(`${ORIGIN}/auth/v1/logout`, init);
      expect((bridge.calls[0]!.args.request as { body: unknown }).body).toBe(body);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
