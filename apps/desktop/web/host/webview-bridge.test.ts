import { describe, expect, it } from "vitest";
import { currentWindow, webViewBridge } from "./webview-bridge";

type Answer = unknown | ((body: unknown) => unknown);

/** A window with the host's two script-message handlers, recording what the page posts. */
function fakeHost(answers: { velandro?: Answer; velandroFramework?: Answer } = {}) {
  const posted: Array<{ handler: string; body: unknown }> = [];
  const handler = (name: "velandro" | "velandroFramework") => ({
    postMessage(text: string) {
      const body = JSON.parse(text) as unknown;
      posted.push({ handler: name, body });
      const answer = name in answers ? answers[name] : JSON.stringify({ ok: true, value: null });
      return Promise.resolve(typeof answer === "function" ? answer(body) : answer);
    },
  });
  const win = {
    webkit: {
      messageHandlers: {
        velandro: handler("velandro"),
        velandroFramework: handler("velandroFramework"),
      },
    },
  } as unknown as Window & {
    __velandroIpc: { deliver(id: number, seq: number, m: unknown): void };
  };
  return { win, posted };
}

describe("the web view bridge", () => {
  it("settles each envelope as the page expects", async () => {
    const cases: Array<[unknown, { value?: unknown; rejects?: unknown }]> = [
      [JSON.stringify({ ok: true, value: "windows" }), { value: "windows" }],
      [JSON.stringify({ ok: true, value: null }), { value: null }],
      [JSON.stringify({ ok: true }), { value: null }],
      [JSON.stringify({ ok: false, error: "cancelled" }), { rejects: "cancelled" }],
      [JSON.stringify({ ok: false, error: "busy" }), { rejects: "busy" }],
      [
        JSON.stringify({ ok: false, message: "Command x not found" }),
        { rejects: new Error("Command x not found") },
      ],
      [
        JSON.stringify({ ok: false, error: "nonsense" }),
        { rejects: new Error("Malformed host answer") },
      ],
      [undefined, { rejects: new Error("Malformed host answer") }],
      ["not json", { rejects: new Error("Malformed host answer") }],
    ];
    for (const [answer, outcome] of cases) {
      const { win } = fakeHost({ velandro: answer });
      const call = webViewBridge(win).invoke("x");
      if ("value" in outcome) await expect(call).resolves.toEqual(outcome.value);
      else await expect(call).rejects.toEqual(outcome.rejects);
    }
  });

  it("rejects a host error with the bare kind string", async () => {
    const { win } = fakeHost({ velandro: JSON.stringify({ ok: false, error: "storage" }) });
    const rejection = await webViewBridge(win)
      .invoke("x")
      .catch((e: unknown) => e);
    expect(typeof rejection).toBe("string");
    expect(rejection).toBe("storage");
  });

  it("posts the command and its arguments, with channels as their markers", async () => {
    const { win, posted } = fakeHost();
    const bridge = webViewBridge(win);
    const channel = bridge.createChannel<{ kind: string }>();
    await bridge.invoke("ble_open", { owner: "o", events: channel });
    await bridge.invoke("desktop_platform");
    expect(posted).toEqual([
      {
        handler: "velandro",
        body: { cmd: "ble_open", args: { owner: "o", events: { __channel: channel.id } } },
      },
      { handler: "velandro", body: { cmd: "desktop_platform", args: {} } },
    ]);
  });

  it("hands channel messages to their channel in order", () => {
    const { win } = fakeHost();
    const bridge = webViewBridge(win);
    const a = bridge.createChannel<{ kind: string; n: number }>();
    const b = bridge.createChannel<{ kind: string; n: number }>();
    const seen: string[] = [];
    a.onmessage = (m) => seen.push(`a${m.n}`);
    b.onmessage = (m) => seen.push(`b${m.n}`);
    win.__velandroIpc.deliver(a.id, 0, { kind: "value", n: 0 });
    win.__velandroIpc.deliver(b.id, 0, { kind: "value", n: 0 });
    win.__velandroIpc.deliver(a.id, 1, { kind: "value", n: 1 });
    win.__velandroIpc.deliver(999, 0, { kind: "value", n: 9 });
    expect(seen).toEqual(["a0", "b0", "a1"]);
    expect(a.id).not.toBe(b.id);
  });

  it("subscribes to the close request of main, and destroys it", async () => {
    const { win, posted } = fakeHost();
    const appWindow = currentWindow(win);
    let requests = 0;
    const stop = await appWindow.onCloseRequested(() => (requests += 1));
    const listen = posted[0];
    expect(listen).toMatchObject({
      handler: "velandroFramework",
      body: { cmd: "listen", window: "main", event: "close-requested" },
    });
    const id = (listen?.body as { handler: { __channel: number } }).handler.__channel;
    win.__velandroIpc.deliver(id, 0, { kind: "close-requested" });
    win.__velandroIpc.deliver(id, 1, { kind: "other" });
    expect(requests).toBe(1);

    await stop();
    expect(posted[1]).toEqual({
      handler: "velandroFramework",
      body: {
        cmd: "unlisten",
        window: "main",
        event: "close-requested",
        handler: { __channel: id },
      },
    });
    win.__velandroIpc.deliver(id, 2, { kind: "close-requested" });
    expect(requests).toBe(1);

    await appWindow.destroy();
    expect(posted[2]).toEqual({
      handler: "velandroFramework",
      body: { cmd: "destroy", window: "main" },
    });
  });

  it("refuses a framework command the host refused", async () => {
    const { win } = fakeHost({
      velandroFramework: JSON.stringify({ ok: false, message: "window main not found" }),
    });
    await expect(currentWindow(win).destroy()).rejects.toThrow("window main not found");
  });

  it("fails plainly outside the host", async () => {
    await expect(webViewBridge({} as Window).invoke("desktop_platform")).rejects.toThrow(
      "Not running inside the Velandro host",
    );
  });
});
