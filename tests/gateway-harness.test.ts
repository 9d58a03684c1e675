// The real gateway in the headless host against the local backend: sign-up, verification,
// session storage and authenticated calls as the page makes them, with the backend's log
// showing exactly what the host forwarded and the page never seeing a real token.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalBackend, type LocalBackend } from "../dev/backend/local-backend";
import type { LoggedRequest } from "../dev/backend/control/request-log";
import { createSecureStore } from "../apps/desktop/web/host/secure-store";
import { harnessAvailable, startHarness, type HarnessHost } from "./support/harness";

const HANDLE_PREFIX = "eyJ0eXAiOiJsb2NhbCJ9.";
const SESSION_KEY = "velandro.auth.production.session.00112233445566778899aabbccddeeff";

interface CallReply {
  status: number;
  headers: Record<string, string>;
  body: string;
}

const encode = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64");
const decode = (reply: CallReply) => JSON.parse(Buffer.from(reply.body, "base64").toString());

let callNumber = 0;
function callId(): string {
  callNumber += 1;
  return `00000000-0000-4000-8000-${String(callNumber).padStart(12, "0")}`;
}

describe.skipIf(!harnessAvailable())(
  "gateway through the harness against the local backend",
  () => {
    let folder: string;
    let backend: LocalBackend;
    let host: HarnessHost;

    const call = (request: {
      method: string;
      path: string;
      query?: string;
      headers?: Record<string, string>;
      body?: unknown;
    }) =>
      host.invoke("rider_call", {
        id: callId(),
        request: {
          method: request.method,
          path: request.path,
          query: request.query ?? "",
          headers: request.headers ?? {},
          body: request.body === undefined ? null : encode(request.body),
        },
      }) as Promise<CallReply>;
    const httpLog = () =>
      backend.log().filter((entry): entry is LoggedRequest => entry.kind === "http");

    beforeAll(async () => {
      folder = mkdtempSync(join(tmpdir(), "velandro-gateway-"));
      const settingsFile = join(folder, "settings.json");
      backend = await startLocalBackend({
        dataDir: join(folder, "backend"),
        port: 0,
        settingsFile,
        printCodes: false,
      });
      host = await startHarness({
        args: ["--data-dir", join(folder, "host"), "--backend", settingsFile],
      });
    }, 60_000);

    afterAll(async () => {
      await host?.close();
      await backend?.stop();
      rmSync(folder, { recursive: true, force: true });
    });

    it("signs up, verifies and calls with handles only; the backend sees the real token", async () => {
      const email = `rider-${Date.now()}@example.com`;
      const signup = await call({
        method: "POST",
        path: "/auth/v1/signup",
        headers: { "content-type": "application/json" },
        body: { email, password: "pedal-hard-42" },
      });
      expect(signup.status).toBe(200);
      const code = backend.codes(email).at(-1);
      expect(code).toBeDefined();
      const verified = await call({
        method: "POST",
        path: "/auth/v1/verify",
        headers: { "content-type": "application/json" },
        body: { type: "signup", email, token: code!.code },
      });
      expect(verified.status).toBe(200);
      const session = decode(verified) as { access_token: string; refresh_token: string };
      expect(session.access_token.startsWith(HANDLE_PREFIX)).toBe(true);
      expect(session.refresh_token).toMatch(/^[0-9a-f-]{36}$/);

      const store = createSecureStore(host);
      await store.setItemAsync(SESSION_KEY, JSON.stringify(session));
      await expect(store.getItemAsync(SESSION_KEY)).resolves.toBe(JSON.stringify(session));

      backend.reset();
      const user = await call({
        method: "GET",
        path: "/auth/v1/user",
        headers: { authorization: `Bearer ${session.access_token}` },
      });
      expect(user.status).toBe(200);
      expect((decode(user) as { email: string }).email).toBe(email);
      const [forwarded] = httpLog();
      expect(forwarded.path).toBe("/auth/v1/user");
      expect(forwarded.headers.apikey).toBe(backend.settings.publishableKey);
      expect(forwarded.headers.authorization.startsWith("Bearer ")).toBe(true);
      expect(forwarded.headers.authorization).not.toContain(HANDLE_PREFIX);

      // A refresh swaps the refresh handle for the real one and answers new handles.
      backend.reset();
      const refreshed = await call({
        method: "POST",
        path: "/auth/v1/token",
        query: "grant_type=refresh_token",
        headers: { "content-type": "application/json" },
        body: { refresh_token: session.refresh_token, extra: "dropped" },
      });
      expect(refreshed.status).toBe(200);
      const sent = JSON.parse(Buffer.from(httpLog()[0].body, "base64").toString());
      expect(Object.keys(sent)).toEqual(["refresh_token"]);
      expect(sent.refresh_token).not.toBe(session.refresh_token);
      const next = decode(refreshed) as { access_token: string };
      expect(next.access_token.startsWith(HANDLE_PREFIX)).toBe(true);

      // Logout ends the handle's use.
      const logout = await call({
        method: "POST",
        path: "/auth/v1/logout",
        query: "scope=local",
        headers: { authorization: `Bearer ${next.access_token}` },
      });
      expect(logout.status).toBeLessThan(300);
      await expect(
        call({
          method: "GET",
          path: "/auth/v1/user",
          headers: { authorization: `Bearer ${next.access_token}` },
        }),
      ).rejects.toBe("credential");
    });

    it("answers the backend's faults with the gate's kinds and forwards nothing off the list", async () => {
      backend.reset();
      const cases: Array<{ fault: Record<string, unknown>; expected: string }> = [
        {
          fault: { kind: "redirect", location: "https://elsewhere.example/" },
          expected: "network",
        },
        { fault: { kind: "oversize-length", declaredLength: 1_048_577 }, expected: "network" },
      ];
      for (const { fault, expected } of cases) {
        backend.addFault({ path: "/auth/v1/recover", fault: fault as never });
        await expect(
          call({
            method: "POST",
            path: "/auth/v1/recover",
            headers: { "content-type": "application/json" },
            body: { email: "nobody@example.com" },
          }),
        ).rejects.toBe(expected);
      }
      backend.addFault({
        path: "/auth/v1/recover",
        fault: { kind: "set-cookie", cookie: "session=stolen" } as never,
      });
      const withCookie = await call({
        method: "POST",
        path: "/auth/v1/recover",
        headers: { "content-type": "application/json" },
        body: { email: "nobody@example.com" },
      });
      expect(Object.keys(withCookie.headers)).not.toContain("set-cookie");

      const before = httpLog().length;
      await expect(call({ method: "GET", path: "/rest/v1/accounts" })).rejects.toBe("invalid");
      await expect(
        call({ method: "POST", path: "/auth/v1/token", query: "grant_type=pkce", body: {} }),
      ).rejects.toBe("invalid");
      expect(httpLog().length).toBe(before);
    });
  },
);
