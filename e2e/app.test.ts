import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import { startApp, until, type RunningApp } from "./support/app";
import { Key, chord } from "./support/webdriver";

const ORIGIN = "velandro://app";

/** Posts one call to the host exactly as the page's bridge does and returns the raw envelope. */
const POST_COMMAND = `
  const [handler, body, done] = arguments;
  window.webkit.messageHandlers[handler].postMessage(body).then(done, (e) => done({ thrown: String(e) }));
`;

async function post(app: RunningApp, body: string, handler = "velandro"): Promise<unknown> {
  return app.session.executeAsync(POST_COMMAND, [handler, body]);
}

describe("the running app", () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.stop();
  });

  it("loads the shell from its own origin and answers desktop_platform with windows", async () => {
    expect(await app.session.url()).toBe(`${ORIGIN}/index.html`);
    expect(await app.session.execute("return document.title")).toBe("Velandro");
    expect(await app.session.execute("return document.documentElement.lang")).toBe("es-MX");
    const tabs = await until(async () => {
      const labels = (await app.session.execute(
        "return [...document.querySelectorAll('#root [role=tab]')].map((t) => t.getAttribute('aria-label'))",
      )) as string[];
      return labels.length > 0 ? labels : undefined;
    });
    expect(tabs).toEqual(["Inicio", "Biblioteca", "Rodada", "Historial", "Perfil"]);
    expect(await app.session.execute("return window.isSecureContext")).toBe(true);
    for (const args of [{ x: 1 }, [1], "x", null]) {
      expect(await post(app, JSON.stringify({ cmd: "desktop_platform", args }))).toBe(
        JSON.stringify({ ok: true, value: "windows" }),
      );
    }
  });

  it("refuses an unknown command and mistyped arguments with the framework's messages", async () => {
    const cases: Array<[string, RegExp]> = [
      [
        JSON.stringify({ cmd: "Desktop_platform", args: {} }),
        /^Command Desktop_platform not found$/,
      ],
      [
        JSON.stringify({ cmd: "desktop_platform ", args: {} }),
        /^Command desktop_platform  not found$/,
      ],
      // The name is looked up before the arguments are read.
      [
        JSON.stringify({ cmd: "desktop_platforms", args: [1] }),
        /^Command desktop_platforms not found$/,
      ],
      [JSON.stringify({ cmd: "keep_awake", args: [1] }), /^invalid args/],
      ["not json", /^invalid IPC message/],
    ];
    for (const [body, message] of cases) {
      const answer = JSON.parse(String(await post(app, body))) as { ok: boolean; message: string };
      expect(answer.ok, body).toBe(false);
      expect(answer.message, body).toMatch(message);
    }
  });

  it("rejects a link that is not on the allowed list with the bare kind invalid", async () => {
    // Near misses of allowed links too: only exact matches are opened.
    const urls = [
      "https://example.com/",
      "https://velandro.app/privacy?x=1",
      "https://velandro.app/privacy/",
      "http://velandro.app/privacy",
      "",
    ];
    for (const url of urls) {
      const answer = await post(app, JSON.stringify({ cmd: "open_link", args: { url } }));
      // The whole rejection value is the kind word, which the page's bridge throws as is.
      expect(JSON.parse(String(answer)), url).toStrictEqual({ ok: false, error: "invalid" });
    }
  });

  it("refuses mistyped or missing arguments naming the key and the command", async () => {
    const cases: Array<[string, Record<string, unknown>, string]> = [
      [
        "keep_awake",
        { active: "true" },
        'invalid args `active` for command `keep_awake`: invalid type: string "true", expected a boolean',
      ],
      [
        "keep_awake",
        { active: 1 },
        "invalid args `active` for command `keep_awake`: invalid type: integer `1`, expected a boolean",
      ],
      [
        "keep_awake",
        { active: null },
        "invalid args `active` for command `keep_awake`: invalid type: null, expected a boolean",
      ],
      [
        "keep_awake",
        {},
        "invalid args `active` for command `keep_awake`: command keep_awake missing required key active",
      ],
      [
        "open_link",
        { url: 5 },
        "invalid args `url` for command `open_link`: invalid type: integer `5`, expected a string",
      ],
    ];
    for (const [cmd, args, message] of cases) {
      const answer = await post(app, JSON.stringify({ cmd, args }));
      expect(JSON.parse(String(answer)), JSON.stringify(args)).toStrictEqual({
        ok: false,
        message,
      });
    }
  });

  it("grants only listen, unlisten and destroy on main among the framework commands", async () => {
    const refused = [
      { cmd: "getVersion", window: "main" },
      { cmd: "destroy", window: "other" },
      { cmd: "listen", window: "main", event: "focus", handler: { __channel: 9 } },
    ];
    for (const body of refused) {
      const answer = JSON.parse(String(await post(app, JSON.stringify(body), "velandroFramework")));
      expect(answer.ok, JSON.stringify(body)).toBe(false);
      expect(typeof answer.message).toBe("string");
    }
    const unlisten = {
      cmd: "unlisten",
      window: "main",
      event: "close-requested",
      handler: { __channel: 99 },
    };
    expect(await post(app, JSON.stringify(unlisten), "velandroFramework")).toBe(
      JSON.stringify({ ok: true, value: null }),
    );
  });

  it("enforces the policy: inline script and web connections blocked, inline style applied", async () => {
    const outcome = await app.session.executeAsync<{
      inlineRan: boolean;
      color: string;
      violations: string[];
      fetchFailed: boolean;
    }>(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.body.appendChild(s);
      const d = document.createElement("div");
      d.setAttribute("style", "color: rgb(1, 2, 3)");
      document.body.appendChild(d);
      const color = getComputedStyle(d).color;
      fetch("https://example.com/").then(() => false, () => true).then((fetchFailed) =>
        setTimeout(() => done({ inlineRan: window.__inlineRan === true, color, violations, fetchFailed }), 200));
    `);
    expect(outcome.inlineRan).toBe(false);
    expect(outcome.color).toBe("rgb(1, 2, 3)");
    expect(outcome.fetchFailed).toBe(true);
    expect(
      outcome.violations.some((d) => d.startsWith("script-src")),
      String(outcome.violations),
    ).toBe(true);
    expect(outcome.violations).toContain("connect-src");
  });

  it("keeps navigation on its own origin: other origins are refused, paths and queries allowed", async () => {
    const refused = [
      "https://example.com/",
      "http://app/index.html",
      `${ORIGIN}:8443/index.html`,
      "velandro://user@app/index.html",
      "velandro://other/index.html",
    ];
    for (const target of refused) {
      await app.session.execute("location.href = arguments[0]", [target]);
      await new Promise((r) => setTimeout(r, 300));
      expect(await app.session.url(), target).toBe(`${ORIGIN}/index.html`);
    }
    await app.session.execute("location.href = arguments[0]", [`${ORIGIN}/settings?tab=1#top`]);
    expect(
      await until(async () => ((await app.session.url()).includes("settings") ? true : undefined)),
    ).toBe(true);
  });

  it("serves the shell on a direct route", async () => {
    await app.session.navigate(`${ORIGIN}/history/x`);
    expect(await app.session.url()).toBe(`${ORIGIN}/history/x`);
    // A past ride's detail: the stack's header with its back button, and no tab bar.
    expect(
      await until(() =>
        app.session
          .execute<string>(
            "return document.querySelector('#root .v-stack-header [role=heading]')?.textContent ?? ''",
          )
          .then((t) => (t === "Resultados" ? t : undefined)),
      ),
    ).toBe("Resultados");
    expect(await app.session.execute("return document.querySelectorAll('[role=tab]').length")).toBe(
      0,
    );
    expect(await app.session.execute("return document.title")).toBe("Velandro");
  });

  it("goes back with Escape and opens a tab with Ctrl and its digit", async () => {
    await app.session.navigate(`${ORIGIN}/history/x`);
    await until(() =>
      app.session
        .execute<number>("return document.querySelectorAll('.v-stack-header').length")
        .then((n) => (n === 1 ? n : undefined)),
    );
    const selected = () =>
      app.session.execute<string | null>(
        "return document.querySelector('[role=tab][aria-selected=true]')?.getAttribute('aria-label') ?? null",
      );
    await app.session.perform([chord(Key.Escape)]);
    expect(
      await until(async () => ((await app.session.url()).endsWith("/history") ? true : undefined)),
    ).toBe(true);
    expect(await selected()).toBe("Historial");
    await app.session.perform([chord(Key.Control, "2")]);
    expect(
      await until(async () => ((await app.session.url()).endsWith("/library") ? true : undefined)),
    ).toBe(true);
    expect(await selected()).toBe("Biblioteca");
    const shot = await app.session.screenshot();
    mkdirSync("build/shell", { recursive: true });
    writeFileSync("build/shell/real-app.png", Buffer.from(shot, "base64"));
  });

  it("opens nothing for window.open or a target=_blank link", async () => {
    await app.session.navigate(`${ORIGIN}/index.html`);
    expect(await app.session.execute("return window.open('velandro://app/other')")).toBeNull();
    await app.session.execute(`
      const a = document.createElement("a");
      a.id = "blank"; a.href = "velandro://app/elsewhere"; a.target = "_blank"; a.textContent = "open";
      document.body.prepend(a);
    `);
    await app.session.click(await app.session.find("#blank"));
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.session.windowHandles()).toHaveLength(1);
    expect(await app.session.url()).toBe(`${ORIGIN}/index.html`);
  });

  it("opens the window at 1280 x 840, centred on the screen", async () => {
    const rect = await app.session.windowRect();
    expect([rect.width, rect.height]).toEqual([1280, 840]);
    const [width, height] = await app.session.execute<[number, number]>(
      "return [screen.width, screen.height]",
    );
    expect([rect.x, rect.y]).toEqual([(width - 1280) / 2, (height - 840) / 2]);
  });
});

describe("closing", () => {
  const close = { window: "main", event: "close-requested" };
  const framework = (app: RunningApp, body: object) =>
    app.session.executeAsync(POST_COMMAND, ["velandroFramework", JSON.stringify(body)]);

  it("closes through the page's close guard when no ride runs", async () => {
    const app = await startApp();
    try {
      process.kill(app.pid, "SIGTERM");
      expect(await app.waitForExit()).toBe(true);
    } finally {
      await app.stop();
    }
  });

  it("hands the close request to every listener of the page; one that ignores it holds nothing while the guard closes", async () => {
    const app = await startApp();
    try {
      expect(await framework(app, { cmd: "listen", ...close, handler: { __channel: 500 } })).toBe(
        JSON.stringify({ ok: true, value: null }),
      );
      // The stand-in listener never answers; the page's own guard releases the host and
      // destroys the window, which ends the process.
      process.kill(app.pid, "SIGTERM");
      expect(await app.waitForExit()).toBe(true);
    } finally {
      await app.stop();
    }
  });

  it("forgets the listeners of a page that reloaded", async () => {
    const app = await startApp();
    try {
      await framework(app, { cmd: "listen", ...close, handler: { __channel: 500 } });
      await app.session.navigate("velandro://app/index.html");
      await until(() =>
        app.session
          .execute<string>("return document.getElementById('root')?.textContent ?? ''")
          .then((t) => (t === "Velandro" ? t : undefined)),
      );
      process.kill(app.pid, "SIGTERM");
      expect(await app.waitForExit()).toBe(true);
    } finally {
      await app.stop();
    }
  });
});
