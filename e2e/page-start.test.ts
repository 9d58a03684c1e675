import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startApp, until, type RunningApp } from "./support/app";
import { Key, chord, type InputSource } from "./support/webdriver";

interface SeenKey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  prevented: boolean;
  target: string;
}

/**
 * Records every key-down that reaches the window after the page's own listeners (they listen
 * on the window too, and were added first), with whether one of them cancelled it.
 */
const RECORD_KEYS = `
  window.__seenKeys = [];
  window.addEventListener("keydown", (e) => window.__seenKeys.push({
    key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, prevented: e.defaultPrevented,
    target: e.target instanceof Element ? e.target.tagName : String(e.target),
  }));
`;

const settle = () => new Promise((r) => setTimeout(r, 400));

describe("the page's start in the running app", () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await startApp();
    await app.session.execute(RECORD_KEYS);
  });
  afterAll(async () => {
    await app?.stop();
  });

  async function press(source: InputSource): Promise<SeenKey[]> {
    await app.session.execute("window.__seenKeys.length = 0");
    await app.session.perform([source]);
    await settle();
    return app.session.execute<SeenKey[]>("return window.__seenKeys");
  }

  it("starts the application rather than the hint", async () => {
    // The navigation shell, once its fonts have settled.
    expect(
      await until(() =>
        app.session
          .execute<number>(
            "return document.querySelectorAll('#root [role=tablist] [role=tab]').length",
          )
          .then((n) => (n > 0 ? n : undefined)),
      ),
    ).toBe(5);
  });

  it("records velandroPlatform as windows: read-only, hidden, fixed", async () => {
    const seen = await app.session.execute<{
      value: unknown;
      descriptor: { writable?: boolean; enumerable?: boolean; configurable?: boolean } | null;
      listed: boolean;
      strictWrite: string;
      afterWrite: unknown;
      redefine: string;
    }>(`
      const descriptor = Object.getOwnPropertyDescriptor(window, "velandroPlatform") ?? null;
      let strictWrite = "allowed";
      try { (function () { "use strict"; window.velandroPlatform = "macos"; })(); }
      catch (e) { strictWrite = e.constructor.name; }
      let redefine = "allowed";
      try { Object.defineProperty(window, "velandroPlatform", { value: "macos" }); }
      catch (e) { redefine = e.constructor.name; }
      return {
        value: window.velandroPlatform,
        descriptor: descriptor && {
          writable: descriptor.writable, enumerable: descriptor.enumerable,
          configurable: descriptor.configurable,
        },
        listed: Object.keys(window).includes("velandroPlatform"),
        strictWrite,
        afterWrite: window.velandroPlatform,
        redefine,
      };
    `);
    expect(seen).toEqual({
      value: "windows",
      descriptor: { writable: false, enumerable: false, configurable: false },
      listed: false,
      strictWrite: "TypeError",
      afterWrite: "windows",
      redefine: "TypeError",
    });
  });

  it("sets the document language to the interface locale", async () => {
    expect(await app.session.execute("return document.documentElement.lang")).toBe("es-MX");
  });

  it("cancels F5, Ctrl+R and Ctrl+Shift+R, and the page is not reloaded", async () => {
    const marker = `kept-${Math.random().toString(36).slice(2)}`;
    await app.session.execute("window.__reloadMarker = arguments[0]", [marker]);
    const cases: Array<[string, InputSource, Partial<SeenKey>]> = [
      ["F5", chord(Key.F5), { key: "F5" }],
      ["Ctrl+R", chord(Key.Control, "r"), { key: "r", ctrl: true }],
      ["Ctrl+Shift+R", chord(Key.Control, Key.Shift, "R"), { key: "R", ctrl: true, shift: true }],
    ];
    for (const [name, source, expected] of cases) {
      const seen = await press(source);
      const last = seen.find((k) => k.key === expected.key);
      expect(last, name).toMatchObject({ ...expected, prevented: true });
      expect(await app.session.execute("return window.__reloadMarker"), name).toBe(marker);
    }
    // Keys that are not reload keys keep their default action.
    const others: Array<[string, InputSource, string]> = [
      ["F6", chord(Key.F6), "F6"],
      ["r alone", chord("r"), "r"],
      ["Shift+R", chord(Key.Shift, "R"), "R"],
    ];
    for (const [name, source, key] of others) {
      const seen = await press(source);
      expect(
        seen.find((k) => k.key === key),
        name,
      ).toMatchObject({ key, prevented: false });
    }
    expect(await app.session.execute("return window.__reloadMarker")).toBe(marker);
  });

  it("Escape goes to the back handler, except from a text field or while a dialog is open", async () => {
    // The registry the shims install is private to the bundle; its listener is exported from the
    // shims module, so the test attaches that same listener, from the page's own module
    // instance, to a handler set of its own that consumes every back key.
    const attached = await app.session.executeAsync<string>(`
      const done = arguments[arguments.length - 1];
      const link = document.querySelector('link[href*="/assets/shims-"][href$=".js"]');
      if (!link) return done("no shims module");
      import(link.href).then((shims) => {
        window.__backCalls = [];
        const handlers = { dispatch: (timeStamp) => (window.__backCalls.push(timeStamp), true) };
        window.addEventListener("keydown", shims.backKeyListener(document, handlers));
        window.addEventListener("keydown", (e) => {
          if (e.key === "Escape") window.__escapePrevented = e.defaultPrevented;
        });
        done("attached");
      }, (e) => done(String(e)));
    `);
    expect(attached).toBe("attached");
    const fixture = `
      document.getElementById("escape-fixture")?.remove();
      const box = document.createElement("div");
      box.id = "escape-fixture";
      box.innerHTML = arguments[0];
      document.body.append(box);
      document.activeElement?.blur();
      box.querySelector("[data-focus]")?.focus();
    `;
    const cases: Array<[string, string, string, boolean]> = [
      ["nothing focused", "", "BODY", true],
      ["a button focused", "<button data-focus>b</button>", "BUTTON", true],
      ["an input", "<input data-focus>", "INPUT", false],
      ["a text area", "<textarea data-focus></textarea>", "TEXTAREA", false],
      ["a select", "<select data-focus><option>a</option></select>", "SELECT", false],
      ["an editable element", '<div contenteditable="true" data-focus>x</div>', "DIV", false],
      [
        "inside an editable element",
        '<div contenteditable="true"><button data-focus>b</button></div>',
        "BUTTON",
        false,
      ],
      [
        'contenteditable="false"',
        '<div contenteditable="false" tabindex="0" data-focus>x</div>',
        "DIV",
        true,
      ],
      ["a modal open", '<div aria-modal="true"></div>', "BODY", false],
      ["a dialog open", '<div role="dialog"></div>', "BODY", false],
      ['aria-modal="false"', '<div aria-modal="false"></div>', "BODY", true],
    ];
    for (const [name, html, target, handled] of cases) {
      await app.session.execute(fixture, [html]);
      await app.session.execute("window.__backCalls.length = 0; window.__escapePrevented = null");
      const seen = await press(chord(Key.Escape));
      const escape = seen.find((k) => k.key === "Escape");
      expect(escape?.target, name).toBe(target);
      const calls = await app.session.execute<number[]>("return window.__backCalls");
      expect(calls.length, name).toBe(handled ? 1 : 0);
      // A consumed back key has its default action cancelled; one left alone does not.
      expect(await app.session.execute("return window.__escapePrevented"), name).toBe(handled);
    }
    await app.session.execute('document.getElementById("escape-fixture")?.remove()');
  });
});
