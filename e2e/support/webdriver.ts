// A small W3C WebDriver client over fetch, enough to drive the app through WebKitWebDriver.
export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecc";

export type ElementRef = Record<string, string>;

export type KeyAction =
  { type: "keyDown" | "keyUp"; value: string } | { type: "pause"; duration: number };

export interface InputSource {
  type: "key";
  id: string;
  actions: KeyAction[];
}

/** WebDriver's code points for keys that have no character of their own. */
export const Key = {
  Escape: "\uE00C",
  Shift: "\uE008",
  Control: "\uE009",
  F5: "\uE035",
  F6: "\uE036",
} as const;

/** Presses `keys` together: held down in order, released in reverse. */
export function chord(...keys: string[]): InputSource {
  return {
    type: "key",
    id: "keyboard",
    actions: [
      ...keys.map((value): KeyAction => ({ type: "keyDown", value })),
      ...[...keys].reverse().map((value): KeyAction => ({ type: "keyUp", value })),
    ],
  };
}

/** A window's position and size, in CSS pixels of the screen. */
export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class WebDriverSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(
    base: string,
    capabilities: Record<string, unknown>,
  ): Promise<WebDriverSession> {
    const value = (await request(base, "POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    })) as { sessionId: string };
    return new WebDriverSession(base, value.sessionId);
  }

  private call(method: string, path: string, body?: unknown): Promise<unknown> {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async url(): Promise<string> {
    return (await this.call("GET", "/url")) as string;
  }

  async navigate(url: string): Promise<void> {
    await this.call("POST", "/url", { url });
  }

  async windowHandles(): Promise<string[]> {
    return (await this.call("GET", "/window/handles")) as string[];
  }

  async windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return (await this.call("GET", "/window/rect")) as {
      x: number;
      y: number;
      width: number;
      height: number;
    };
  }

  /** Asks for a new window size (and position, when given); answers the window's rect after
   *  the request, which the window may have clamped to its own limits. */
  async setWindowRect(
    rect: Omit<WindowRect, "x" | "y"> & Partial<WindowRect>,
  ): Promise<WindowRect> {
    return (await this.call("POST", "/window/rect", rect)) as WindowRect;
  }

  /** Runs `script` (a function body; arguments in `arguments`) in the page. */
  async execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return (await this.call("POST", "/execute/sync", { script, args })) as T;
  }

  /** Runs `script`, which calls `arguments[arguments.length - 1](result)` when done. */
  async executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return (await this.call("POST", "/execute/async", { script, args })) as T;
  }

  async find(css: string): Promise<ElementRef> {
    return (await this.call("POST", "/element", {
      using: "css selector",
      value: css,
    })) as ElementRef;
  }

  /** A PNG of the window's page as drawn, base64-encoded. */
  async screenshot(): Promise<string> {
    return (await this.call("GET", "/screenshot")) as string;
  }

  async click(element: ElementRef): Promise<void> {
    const id = element[ELEMENT_KEY] ?? Object.values(element)[0];
    await this.call("POST", `/element/${id}/click`, {});
  }

  /** Performs input actions (real key and pointer events), then releases every key held. */
  async perform(actions: InputSource[]): Promise<void> {
    await this.call("POST", "/actions", { actions });
    await this.call("DELETE", "/actions");
  }

  async delete(): Promise<void> {
    await request(this.base, "DELETE", `/session/${this.id}`).catch(() => undefined);
  }
}

export async function request(
  base: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = (await response.json()) as { value: unknown };
  const value = parsed.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === "object" && "error" in value && value.error)) {
    throw new WebDriverError(String(value?.error ?? response.status), String(value?.message ?? ""));
  }
  return parsed.value;
}
