import { describe, expect, it } from "vitest";
import { PresenceSocket } from "./presence-socket";
import { fakeBridge } from "./test-bridge";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function socketOver(answer?: (command: string) => Promise<unknown>) {
  const bridge = fakeBridge(answer ? (command) => answer(command) : undefined);
  const socket = new PresenceSocket("wss://ignored/realtime", bridge, () => "sock-1");
  const events: string[] = [];
  for (const type of ["open", "message", "error", "close"]) {
    socket.addEventListener(type, (event) =>
      events.push(type === "message" ? `message ${(event as MessageEvent).data}` : type),
    );
  }
  socket.onclose = () => events.push("onclose");
  const host = (message: unknown) => bridge.channels[0]!.onmessage?.(message);
  return { bridge, socket, events, host };
}

describe("PresenceSocket", () => {
  it("opens through lobby_open and delivers messages, slot before listeners", async () => {
    const { bridge, socket, events, host } = socketOver();
    expect(socket.readyState).toBe(socket.CONNECTING);
    expect(socket.protocol).toBe("");
    expect(socket.url).toBe("wss://ignored/realtime");
    expect(bridge.calls[0]).toEqual({
      command: "lobby_open",
      args: { id: "sock-1", events: bridge.channels[0] },
    });
    host({ kind: "open" });
    expect(socket.readyState).toBe(PresenceSocket.OPEN);
    host({ kind: "message", data: "frame" });
    host({ kind: "closed" });
    expect(events).toEqual(["open", "message frame", "onclose", "close"]);
    expect(socket.readyState).toBe(3);
  });

  it.each([
    ["before open", (_h: (m: unknown) => void) => {}, "text"],
    [
      "after closed",
      (h: (m: unknown) => void) => (h({ kind: "open" }), h({ kind: "closed" })),
      "text",
    ],
    ["with a binary frame", (h: (m: unknown) => void) => h({ kind: "open" }), new Uint8Array(1)],
  ])("send %s throws 'Invalid presence frame'", (_name, setup, frame) => {
    const { socket, host } = socketOver();
    setup(host);
    expect(() => socket.send(frame)).toThrow(new Error("Invalid presence frame"));
  });

  it("a send right after open waits for lobby_open to answer", async () => {
    let answerOpen!: () => void;
    const { bridge, socket, host } = socketOver((command) =>
      command === "lobby_open"
        ? new Promise((r) => (answerOpen = () => r(null)))
        : Promise.resolve(null),
    );
    host({ kind: "open" });
    socket.send("a");
    await tick();
    expect(bridge.calls.map((c) => c.command)).toEqual(["lobby_open"]);
    answerOpen();
    await tick();
    expect(bridge.calls.slice(1)).toEqual([
      { command: "lobby_send", args: { id: "sock-1", data: "a" } },
    ]);
  });

  it.each(["lobby_open", "lobby_send"])("a rejected %s fires error then close", async (failing) => {
    const { socket, events, host } = socketOver((command) =>
      command === failing ? Promise.reject("network") : Promise.resolve(null),
    );
    if (failing === "lobby_send") {
      host({ kind: "open" });
      socket.send("x");
    }
    await tick();
    expect(events.filter((e) => e !== "open")).toEqual(["error", "onclose", "close"]);
    expect(socket.readyState).toBe(3);
  });

  it("close twice sends one lobby_close and fires one close; later host events are ignored", async () => {
    const { bridge, socket, events, host } = socketOver(() => Promise.reject("busy"));
    await tick();
    // lobby_open failed: already closed, so close does nothing
    expect(events).toEqual(["error", "onclose", "close"]);
    const second = socketOver();
    second.host({ kind: "open" });
    second.socket.close();
    second.socket.close();
    expect(second.socket.readyState).toBe(2);
    second.host({ kind: "message", data: "late" });
    await tick();
    expect(second.bridge.calls.filter((c) => c.command === "lobby_close")).toHaveLength(1);
    expect(second.events).toEqual(["open", "onclose", "close"]);
    second.host({ kind: "closed" });
    expect(second.events).toEqual(["open", "onclose", "close"]);
    expect(bridge.calls.filter((c) => c.command === "lobby_close")).toHaveLength(0);
    void socket;
    void host;
  });
});
