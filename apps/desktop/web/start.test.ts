import { Window } from "happy-dom";
import { describe, expect, it } from "vitest";
import type { HostBridge } from "./host/bridge";
import { HINT_EN, HINT_ES, start, type StartEnvironment } from "./start";

interface Outcome {
  started: boolean;
  rootText: string;
  steps: string[];
  win: Window;
  crypto: { randomUUID?: unknown };
}

async function run(options: {
  answer?: () => Promise<unknown>;
  bridge?: () => HostBridge;
  language?: string;
  withRoot?: boolean;
  shimsFail?: boolean;
  routerFail?: boolean;
}): Promise<Outcome> {
  const win = new Window();
  const doc = win.document;
  if (options.withRoot !== false) doc.body.innerHTML = `<div id="root"></div>`;
  const steps: string[] = [];
  const crypto: {
    randomUUID?: unknown;
    getRandomValues: (a: Uint8Array<ArrayBuffer>) => Uint8Array;
  } = {
    getRandomValues: (a) => a,
  };
  const bridge: HostBridge = {
    invoke: (command) => {
      steps.push(`invoke ${command}`);
      return options.answer ? options.answer() : Promise.resolve("windows");
    },
    createChannel: () => {
      throw new Error("unused");
    },
  };
  const env: StartEnvironment = {
    window: win as unknown as globalThis.Window,
    document: doc as unknown as Document,
    crypto,
    browserLanguage: options.language ?? "es-MX",
    bridge: options.bridge ?? (() => bridge),
    loadShims: async () => {
      if (options.shimsFail) throw new Error("chunk failed");
      return {
        installShims: (target) => {
          steps.push(
            `shims ${(target.window as unknown as { velandroPlatform: string }).velandroPlatform}`,
          );
        },
      };
    },
    loadRouter: async () => {
      if (options.routerFail) throw new Error("chunk failed");
      return {
        renderApplication: (root) => {
          steps.push("router");
          root.textContent = "app";
        },
      };
    },
  };
  const started = await start(env);
  return { started, rootText: doc.getElementById("root")?.textContent ?? "", steps, win, crypto };
}

describe("start sequence", () => {
  it.each(["windows", "macos"])(
    "on %s records the platform and starts shims then the router",
    async (platform) => {
      const outcome = await run({ answer: async () => platform });
      expect(outcome.started).toBe(true);
      expect(outcome.steps).toEqual(["invoke desktop_platform", `shims ${platform}`, "router"]);
      expect(outcome.rootText).toBe("app");
      expect(typeof outcome.crypto.randomUUID).toBe("function");
      const descriptor = Object.getOwnPropertyDescriptor(outcome.win, "velandroPlatform");
      expect(descriptor).toMatchObject({
        value: platform,
        writable: false,
        enumerable: false,
        configurable: false,
      });
      expect(Object.keys(outcome.win)).not.toContain("velandroPlatform");
    },
  );

  const failures: [string, Parameters<typeof run>[0]][] = [
    ["a linux host", { answer: async () => "linux" }],
    ["an uppercase platform word", { answer: async () => "Windows" }],
    ["a non-text answer", { answer: async () => null }],
    [
      "an unknown command",
      { answer: async () => Promise.reject(new Error("Command desktop_platform not found")) },
    ],
    ["a host error", { answer: async () => Promise.reject("busy") }],
    [
      "a page outside the host",
      {
        bridge: () => {
          throw new Error("Not running inside the Velandro host");
        },
      },
    ],
    ["a shims module that fails to load", { shimsFail: true }],
    ["a router that fails to load", { routerFail: true }],
  ];

  it.each(failures)(
    "%s shows only the Spanish hint for a Spanish browser",
    async (_name, options) => {
      const outcome = await run({ ...options, language: "es-419" });
      expect(outcome.started).toBe(false);
      expect(outcome.rootText).toBe(HINT_ES);
      expect(outcome.steps).not.toContain("router");
    },
  );

  it.each([
    ["en-US", HINT_EN],
    ["de", HINT_EN],
    ["", HINT_EN],
    ["es", HINT_ES],
  ])("browser language %j gives %s", async (language, hint) => {
    const outcome = await run({ answer: async () => "linux", language });
    expect(outcome.rootText).toBe(hint);
  });

  it("leaves the platform unrecorded and the shims unloaded on an unsupported host", async () => {
    const outcome = await run({ answer: async () => "linux" });
    expect(outcome.steps).toEqual(["invoke desktop_platform"]);
    expect(Object.getOwnPropertyDescriptor(outcome.win, "velandroPlatform")).toBeUndefined();
  });

  it("fails quietly without a root element", async () => {
    const outcome = await run({ withRoot: false });
    expect(outcome.started).toBe(false);
    expect(outcome.steps).not.toContain("router");
  });
});
