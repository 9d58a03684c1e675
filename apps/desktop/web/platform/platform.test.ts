import { describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../host/bridge";
import { confirmActionArgs, createAlert, type AlertButton } from "./alert";
import { BackKeyRegistry } from "./back-key";
import { createLinking } from "./linking";
import { createShare, type ShareResult } from "./share";

function fakeBridge(answer: (command: string, args: unknown) => Promise<unknown>) {
  const calls: [string, unknown][] = [];
  const bridge: HostBridge = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return answer(command, args);
    },
    createChannel: () => {
      throw new Error("no channels here");
    },
  };
  return { bridge: () => bridge, calls };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("alert", () => {
  const ok: AlertButton = { text: "Borrar", style: "destructive" };
  const cancel: AlertButton = { text: "Cancelar", style: "cancel" };
  const plain: AlertButton = { text: "Guardar" };
  const cases: [
    string,
    string | undefined,
    AlertButton[] | undefined,
    { accept: string; cancel: string | null; message: string },
  ][] = [
    ["no buttons", "m", undefined, { accept: "OK", cancel: null, message: "m" }],
    ["empty button list", "m", [], { accept: "OK", cancel: null, message: "m" }],
    ["missing message", undefined, [plain], { accept: "Guardar", cancel: null, message: "" }],
    [
      "accept then cancel",
      "m",
      [ok, cancel],
      { accept: "Borrar", cancel: "Cancelar", message: "m" },
    ],
    [
      "cancel listed first",
      "m",
      [cancel, ok],
      { accept: "Borrar", cancel: "Cancelar", message: "m" },
    ],
    ["only a cancel button", "m", [cancel], { accept: "OK", cancel: "Cancelar", message: "m" }],
    [
      "two accept-style buttons",
      "m",
      [plain, ok],
      { accept: "Guardar", cancel: null, message: "m" },
    ],
    [
      "button without text",
      "m",
      [{ style: "default" }],
      { accept: "OK", cancel: null, message: "m" },
    ],
  ];
  it.each(cases)("%s maps to the box arguments", (_name, message, buttons, expected) => {
    expect(confirmActionArgs("Título", message, buttons).args).toEqual({
      title: "Título",
      ...expected,
    });
  });

  it.each([
    [true, "accept"],
    [false, "cancel"],
  ] as const)("an answer %s runs the %s button's handler only", async (answer, which) => {
    const { bridge, calls } = fakeBridge(async () => answer);
    const accept = vi.fn();
    const cancelPress = vi.fn();
    const result = createAlert(bridge).alert("T", "M", [
      { text: "No", style: "cancel", onPress: cancelPress },
      { text: "Sí", onPress: accept },
    ]);
    expect(result).toBeUndefined();
    await flush();
    expect(calls).toEqual([
      ["confirm_action", { title: "T", message: "M", accept: "Sí", cancel: "No" }],
    ]);
    expect(accept).toHaveBeenCalledTimes(which === "accept" ? 1 : 0);
    expect(cancelPress).toHaveBeenCalledTimes(which === "cancel" ? 1 : 0);
  });

  it("swallows a refused box and runs no handler", async () => {
    const { bridge } = fakeBridge(async () => Promise.reject("invalid"));
    const accept = vi.fn();
    const cancelPress = vi.fn();
    createAlert(bridge).alert("T", "M", [
      { text: "Same", onPress: accept },
      { text: "Same", style: "cancel", onPress: cancelPress },
    ]);
    await flush();
    expect(accept).not.toHaveBeenCalled();
    expect(cancelPress).not.toHaveBeenCalled();
  });
});

describe("links and settings", () => {
  it("opens a link and passes on the host's refusal unchanged", async () => {
    const { bridge, calls } = fakeBridge(async (_c, args) => {
      if ((args as { url: string }).url.startsWith("http:")) throw "invalid";
      return null;
    });
    const linking = createLinking(bridge);
    await expect(linking.openURL("https://velandro.app/privacy")).resolves.toBeNull();
    await expect(linking.openURL("http://velandro.app/privacy")).rejects.toBe("invalid");
    expect(calls[0]).toEqual(["open_link", { url: "https://velandro.app/privacy" }]);
  });

  it("opens the Bluetooth settings page", async () => {
    const { bridge, calls } = fakeBridge(async () => Promise.reject("storage"));
    await expect(createLinking(bridge).openSettings()).rejects.toBe("storage");
    expect(calls).toEqual([["privacy_settings", { device: "bluetooth" }]]);
  });
});

describe("share", () => {
  const outcomes: [string, () => Promise<unknown>, ShareResult][] = [
    ["success", async () => null, { action: "sharedAction" }],
    ["cancelled", async () => Promise.reject("cancelled"), { action: "dismissedAction" }],
  ];
  it.each(outcomes)("%s", async (_name, answer, expected) => {
    const { bridge, calls } = fakeBridge(answer);
    await expect(createShare(bridge).share({ message: "Únete" })).resolves.toEqual(expected);
    expect(calls).toEqual([["share_invitation", { message: "Únete" }]]);
  });

  it.each(["storage", "busy"])("passes on a %s rejection", async (kind) => {
    const { bridge } = fakeBridge(async () => Promise.reject(kind));
    await expect(createShare(bridge).share({ message: "x" })).rejects.toBe(kind);
  });

  it.each([[{ message: "" }], [{}], [{ message: undefined }]])(
    "refuses %j with Empty message before any call",
    async (content) => {
      const { bridge, calls } = fakeBridge(async () => null);
      await expect(createShare(bridge).share(content)).rejects.toThrow(new Error("Empty message"));
      expect(calls).toEqual([]);
    },
  );
});

describe("back-key registry", () => {
  it("asks the newest handler first and stops at the first that consumes the key", () => {
    const registry = new BackKeyRegistry();
    const order: string[] = [];
    registry.addEventListener("hardwareBackPress", () => (order.push("old"), true));
    registry.addEventListener(
      "anything",
      (event) => (order.push(`new ${event.type} ${event.timeStamp}`), false),
    );
    expect(registry.dispatch(12)).toBe(true);
    expect(order).toEqual(["new hardwareBackPress 12", "old"]);
  });

  it("keeps a handler added twice at its first place and removes it", () => {
    const registry = new BackKeyRegistry();
    const order: string[] = [];
    const a = () => (order.push("a"), false);
    const b = () => (order.push("b"), false);
    registry.addEventListener("x", a);
    registry.addEventListener("x", b);
    const again = registry.addEventListener("x", a);
    registry.dispatch(0);
    expect(order).toEqual(["b", "a"]);
    again.remove();
    order.length = 0;
    expect(registry.dispatch(0)).toBe(false);
    expect(order).toEqual(["b"]);
  });
});
