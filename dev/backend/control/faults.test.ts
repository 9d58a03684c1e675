import { connect } from "node:tls";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { AUTH_PATHS } from "../../../app/backend/service";
import { controlRequest, rawRequest } from "../testing/backend-client";
import { postJson, startTestBackend, type TestBackend, STARTUP_MS } from "../testing/fixture";
import { LOCAL_BACKEND_ADDRESS, LOCAL_BACKEND_HOST } from "../settings-file";
import { parseScriptedFault } from "./faults";

let t: TestBackend;
beforeAll(async () => {
  t = await startTestBackend();
}, STARTUP_MS);
beforeEach(() => t.backend.reset());
afterAll(async () => t.dispose());

/** The raw bytes of one answer, read until the server ends or drops the connection or `ms` pass. */
function rawExchange(
  path: string,
  ms: number,
): Promise<{ text: string; ended: "end" | "timeout"; elapsedMs: number; chunks: number }> {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const socket = connect(
      {
        host: LOCAL_BACKEND_ADDRESS,
        port: t.backend.port,
        servername: LOCAL_BACKEND_HOST,
        ca: t.backend.ca,
      },
      () => {
        socket.write(
          `POST ${path} HTTP/1.1\r\nhost: ${LOCAL_BACKEND_HOST}\r\napikey: ${t.backend.settings.publishableKey}\r\ncontent-type: application/json\r\ncontent-length: 2\r\nconnection: close\r\n\r\n{}`,
        );
      },
    );
    let text = "";
    let chunks = 0;
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ text, ended: "timeout", elapsedMs: Date.now() - started, chunks });
    }, ms);
    socket.on("data", (data: Buffer) => {
      chunks++;
      text += data.toString("utf8");
    });
    socket.on("close", () => {
      clearTimeout(timer);
      resolve({ text, ended: "end", elapsedMs: Date.now() - started, chunks });
    });
    socket.on("error", reject);
  });
}

const path = AUTH_PATHS.recover;

describe("scripted faults", () => {
  it("an error answer replaces the real one, once", async () => {
    t.backend.addFault({
      method: "POST",
      path,
      fault: {
        kind: "error",
        status: 429,
        body: { code: 429, error_code: "over_request_rate_limit" },
        headers: { "retry-after": "7" },
      },
    });
    const faulted = await postJson(t.backend, path, { email: "a@b.example" });
    expect(faulted.status).toBe(429);
    expect(faulted.json()).toEqual({ code: 429, error_code: "over_request_rate_limit" });
    expect(faulted.headers["retry-after"]).toBe("7");
    expect((await postJson(t.backend, path, { email: "a@b.example" })).status).toBe(200);
  });

  it("a delay answers normally after the time", async () => {
    t.backend.addFault({ path, fault: { kind: "delay", ms: 300 } });
    const started = Date.now();
    const answer = await postJson(t.backend, path, { email: "a@b.example" });
    expect(answer.status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });

  it("a stall never answers", async () => {
    t.backend.addFault({ path, fault: { kind: "stall" } });
    const result = await rawExchange(path, 600);
    expect(result).toMatchObject({ text: "", ended: "timeout" });
  });

  it("a drop closes the connection without an answer", async () => {
    t.backend.addFault({ path, fault: { kind: "drop" } });
    const result = await rawExchange(path, 3000);
    expect(result).toMatchObject({ text: "", ended: "end" });
  });

  it("a redirect answers 302 with the location", async () => {
    t.backend.addFault({
      path,
      fault: { kind: "redirect", location: "https://elsewhere.example/x" },
    });
    const answer = await postJson(t.backend, path, {});
    expect(answer.status).toBe(302);
    expect(answer.headers.location).toBe("https://elsewhere.example/x");
  });

  it("an oversize declared length announces more than it sends, then drops", async () => {
    t.backend.addFault({ path, fault: { kind: "oversize-length", declaredLength: 2_000_000 } });
    const result = await rawExchange(path, 3000);
    expect(result.ended).toBe("end");
    expect(result.text.toLowerCase()).toContain("content-length: 2000000");
    const body = result.text.slice(result.text.indexOf("\r\n\r\n") + 4);
    expect(body.length).toBeLessThan(2_000_000);
  });

  it("a slow drip sends the real body a byte at a time", async () => {
    t.backend.addFault({ path, fault: { kind: "slow-drip", intervalMs: 20 } });
    const result = await rawExchange(path, 5000);
    const body = result.text.slice(result.text.indexOf("\r\n\r\n") + 4);
    expect(JSON.parse(body)).toMatchObject({ error_code: "validation_failed" });
    expect(result.chunks).toBeGreaterThan(body.length / 2);
    expect(result.elapsedMs).toBeGreaterThanOrEqual((body.length - 1) * 20);
  });

  it("set-cookie adds the header to the real answer", async () => {
    t.backend.addFault({ path, fault: { kind: "set-cookie", cookie: "sid=abc; Path=/" } });
    const answer = await postJson(t.backend, path, { email: "a@b.example" });
    expect(answer.status).toBe(200);
    expect(answer.headers["set-cookie"]).toEqual(["sid=abc; Path=/"]);
  });

  it("matches a prefix and a method, counts its times, and reset clears what is left", async () => {
    t.backend.addFault({
      method: "GET",
      path: "/rest/v1/*",
      times: 2,
      fault: { kind: "error", status: 503 },
    });
    expect((await rawRequest(t.backend, { path: "/rest/v1/rides" })).status).toBe(503);
    expect(
      (await rawRequest(t.backend, { method: "DELETE", path: "/rest/v1/rides" })).status,
    ).not.toBe(503);
    expect((await rawRequest(t.backend, { path: "/rest/v1/ftp_records" })).status).toBe(503);
    expect((await rawRequest(t.backend, { path: "/rest/v1/rides" })).status).not.toBe(503);
    t.backend.addFault({ path, fault: { kind: "error", status: 500 } });
    t.backend.reset();
    expect((await postJson(t.backend, path, {})).status).not.toBe(500);
  });

  it("is scripted over the control path too", async () => {
    const scripted = await controlRequest(t.backend, "POST", "/faults", {
      path,
      fault: { kind: "error", status: 418 },
    });
    expect(scripted.status).toBe(204);
    expect((await postJson(t.backend, path, {})).status).toBe(418);
  });

  it.each([
    [{ path, fault: { kind: "explode" } }],
    [{ path, fault: { kind: "error", status: 42 } }],
    [{ fault: { kind: "stall" } }],
    [{ path, times: 0, fault: { kind: "stall" } }],
  ])("refuses a malformed fault %j", (value) => {
    expect(parseScriptedFault(value)).toBeNull();
  });
});
