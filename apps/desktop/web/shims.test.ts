import { Window as HappyWindow } from "happy-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "./host/bridge";
import { BackKeyRegistry } from "./platform/back-key";

type Shims = typeof import("./shims");
type Locale = typeof import("../../../app/strings/locale");

let shims: Shims;
let locale: Locale;
// A fresh page per test: the shims' listeners stay for the page's lifetime.
let window: globalThis.Window;
let document: Document;

beforeEach(async () => {
  vi.resetModules();
  shims = await import("./shims");
  locale = await import("../../../app/strings/locale");
  window = new HappyWindow() as unknown as globalThis.Window;
  document = window.document;
});

const bridge: HostBridge = {
  invoke: vi.fn(async () => null),
  createChannel: () => {
    throw new Error("unused");
  },
};

function key(init: KeyboardEventInit, target: EventTarget = document.body): KeyboardEvent {
  const event = new (window as unknown as { KeyboardEvent: typeof KeyboardEvent }).KeyboardEvent(
    "keydown",
    { bubbles: true, cancelable: true, ...init },
  );
  target.dispatchEvent(event);
  return event;
}

describe("shims", () => {
  it("keeps the document language equal to the interface locale", () => {
    shims.installShims({ window, document, bridge });
    expect(document.documentElement.lang).toBe("es-MX");
    locale.setInterfaceLocaleProvider(() => "en");
    expect(document.documentElement.lang).toBe("es-MX");
    locale.notifyInterfaceLocaleChanged();
    expect(document.documentElement.lang).toBe("en");
  });

  it.each([
    ["F5", { key: "F5" }, true],
    ["Ctrl+R", { key: "r", ctrlKey: true }, true],
    ["Ctrl+Shift+R", { key: "R", ctrlKey: true, shiftKey: true }, true],
    ["Meta+R", { key: "r", metaKey: true }, true],
    ["plain r", { key: "r" }, false],
    ["Alt+R", { key: "r", altKey: true }, false],
    ["Ctrl+T", { key: "t", ctrlKey: true }, false],
  ] as const)("%s: reload cancelled %s", (_name, init, cancelled) => {
    shims.installShims({ window, document, bridge });
    expect(key(init).defaultPrevented).toBe(cancelled);
  });

  it("routes the platform facilities to the installed host", async () => {
    shims.installShims({ window, document, bridge });
    const platform = await import("./platform");
    await platform.Linking.openSettings();
    expect(bridge.invoke).toHaveBeenCalledWith("privacy_settings", { device: "bluetooth" });
  });
});

describe("Escape as the back key", () => {
  function setup() {
    const backKeys = new BackKeyRegistry();
    const asked: string[] = [];
    backKeys.addEventListener("hardwareBackPress", () => (asked.push("older"), true));
    backKeys.addEventListener("hardwareBackPress", () => (asked.push("newer"), false));
    shims.installShims({ window, document, bridge, backKeys });
    return asked;
  }

  it("asks the newer handler first, then the older, and cancels the key when consumed", () => {
    const asked = setup();
    const event = key({ key: "Escape" });
    expect(asked).toEqual(["newer", "older"]);
    expect(event.defaultPrevented).toBe(true);
  });

  const ignored: [string, () => KeyboardEvent][] = [
    ["another key", () => key({ key: "Backspace" })],
    ["a repeat", () => key({ key: "Escape", repeat: true })],
    [
      "a key an earlier listener cancelled",
      () => {
        const button = document.createElement("button");
        document.body.append(button);
        button.addEventListener("keydown", (e) => e.preventDefault());
        return key({ key: "Escape" }, button);
      },
    ],
    [
      "a text field",
      () => {
        document.body.innerHTML = `<input id="f">`;
        return key({ key: "Escape" }, document.getElementById("f")!);
      },
    ],
    [
      "inside contenteditable",
      () => {
        document.body.innerHTML = `<div contenteditable="true"><b id="f">x</b></div>`;
        return key({ key: "Escape" }, document.getElementById("f")!);
      },
    ],
    [
      "an open modal",
      () => {
        document.body.innerHTML = `<div aria-modal="true"></div>`;
        return key({ key: "Escape" });
      },
    ],
    [
      "an open dialog",
      () => {
        document.body.innerHTML = `<section role="dialog"></section>`;
        return key({ key: "Escape" });
      },
    ],
  ];
  it.each(ignored)("%s asks no handler", (_name, send) => {
    const asked = setup();
    send();
    expect(asked).toEqual([]);
  });

  it("leaves the key alone when no handler consumes it", () => {
    const backKeys = new BackKeyRegistry();
    backKeys.addEventListener("hardwareBackPress", () => false);
    shims.installShims({ window, document, bridge, backKeys });
    expect(key({ key: "Escape" }).defaultPrevented).toBe(false);
  });

  it("passes the key event's time stamp", () => {
    const backKeys = new BackKeyRegistry();
    const seen: unknown[] = [];
    backKeys.addEventListener("x", (event) => (seen.push(event), true));
    shims.installShims({ window, document, bridge, backKeys });
    const event = key({ key: "Escape" });
    expect(seen).toEqual([{ type: "hardwareBackPress", timeStamp: event.timeStamp }]);
  });
});

describe("the window's close request", () => {
  async function installWithWindow() {
    let request: (() => void) | null = null;
    const destroyed = vi.fn(async () => {});
    shims.installShims({
      window,
      document,
      bridge,
      appWindow: {
        onCloseRequested: async (listener) => {
          request = listener;
          return async () => {};
        },
        destroy: destroyed,
      },
    });
    await vi.waitFor(() => expect(request).not.toBeNull());
    return { close: () => request!(), destroyed };
  }

  it("with no ride, closes the window", async () => {
    const { close, destroyed } = await installWithWindow();
    close();
    await vi.waitFor(() => expect(destroyed).toHaveBeenCalledTimes(1));
  });

  it("while riding, asks the ride to end and keeps the window", async () => {
    const { close, destroyed } = await installWithWindow();
    const { getCockpitStore } = await import("../../../app/ride/cockpit");
    const { peekLastIntent } = await import("../../../app/ride/session/cockpit-intent-port");
    const { stateInPhase } = await import("../../../domain/engine/fixtures");
    getCockpitStore().setEngine(stateInPhase("riding"));
    close();
    await vi.waitFor(() => expect(peekLastIntent()).toEqual({ kind: "requestEnd" }));
    expect(destroyed).not.toHaveBeenCalled();
    getCockpitStore().reset();
  });
});
