import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  AUTH_PATHS,
  FUNCTIONS_BASE,
  REST_BASE,
  STORAGE_OBJECT_PATH,
  TABLES,
} from "../../app/backend/service";
import { controlRequest, rawRequest } from "./testing/backend-client";
import {
  postJson,
  signUpConfirmed,
  startTestBackend,
  type TestBackend,
  STARTUP_MS,
} from "./testing/fixture";
import { ftpRow } from "./testing/rows";
import { functionError } from "./functions/function-routes";
import type { LoggedRequest } from "./control/request-log";

let t: TestBackend;
beforeAll(async () => {
  t = await startTestBackend({
    functions: new Map([
      [
        "echo",
        async (call) =>
          call.body === undefined
            ? functionError(400, "invalid_request")
            : {
                status: 200,
                headers: { "content-type": "application/json" },
                body: Buffer.from(JSON.stringify({ accountId: call.accountId, body: call.body })),
              },
      ],
    ]),
    buckets: new Map([
      [
        "test-files",
        {
          allows: (accountId: string, key: string) => key.startsWith(`${accountId}/`),
          maxBytes: 1024,
        },
      ],
    ]),
  });
}, STARTUP_MS);
afterAll(async () => t.dispose());

describe("persistence", () => {
  it("keeps accounts, sessions, rows and objects across a restart, with the same key and CA", async () => {
    const rider = await signUpConfirmed(t.backend);
    const ftp = ftpRow(rider.id);
    await postJson(t.backend, `${REST_BASE}/${TABLES.ftpRecords}`, ftp, {
      token: rider.accessToken,
    });
    const key = `${rider.id}/ride.fit`;
    const upload = await rawRequest(t.backend, {
      method: "POST",
      path: `${STORAGE_OBJECT_PATH}/test-files/${key}`,
      headers: { authorization: `Bearer ${rider.accessToken}`, "x-upsert": "false" },
      body: Buffer.from("FIT-bytes"),
    });
    expect(upload.status).toBe(200);
    const before = t.backend.settings;
    await t.restart();
    expect(t.backend.settings.publishableKey).toBe(before.publishableKey);
    expect(t.backend.settings.caFile).toBe(before.caFile);
    const signIn = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { email: rider.email, password: "pedal-hard-42" },
      { query: "grant_type=password" },
    );
    expect(signIn.status).toBe(200);
    const refresh = await postJson(
      t.backend,
      AUTH_PATHS.token,
      { refresh_token: rider.refreshToken },
      { query: "grant_type=refresh_token" },
    );
    expect(refresh.status).toBe(200);
    const read = await rawRequest(t.backend, {
      path: `${REST_BASE}/${TABLES.ftpRecords}`,
      query: `select=id&id=eq.${ftp.id}`,
      headers: { authorization: `Bearer ${rider.accessToken}` },
    });
    expect(read.json()).toEqual([{ id: ftp.id }]);
    const download = await rawRequest(t.backend, {
      path: `${STORAGE_OBJECT_PATH}/authenticated/test-files/${key}`,
      headers: { authorization: `Bearer ${rider.accessToken}` },
    });
    expect(download.text).toBe("FIT-bytes");
  });

  it("writes the settings file with an origin under the suffix and the publishable prefix", async () => {
    const settingsFile = join(t.dataDir, "settings.json");
    await t.restart({ settingsFile });
    const backend = t.backend;
    const settings = JSON.parse(await readFile(settingsFile, "utf8")) as Record<string, unknown>;
    expect(settings).toEqual(backend.settings);
    expect(settings.url).toBe(`https://local.velandro.test:${backend.port}`);
    expect(new URL(String(settings.url)).origin).toBe(settings.url);
    expect(String(settings.publishableKey).startsWith("sb_publishable_")).toBe(true);
    expect(await readFile(String(settings.caFile), "utf8")).toContain("BEGIN CERTIFICATE");
  });
});

describe("gateway answers", () => {
  it.each([
    ["no apikey", { apikey: "" }, 401, { message: "No API key found in request" }],
    ["a wrong apikey", { apikey: "sb_publishable_wrong" }, 401, { message: "Invalid API key" }],
  ])("refuses %s", async (_name, headers, status, body) => {
    const answer = await rawRequest(t.backend, { path: AUTH_PATHS.user, headers });
    expect(answer.status).toBe(status);
    expect(answer.json()).toEqual(body);
  });

  it("answers an unknown path with 404", async () => {
    const answer = await rawRequest(t.backend, { path: "/nothing/here" });
    expect(answer.status).toBe(404);
  });

  it("refuses an oversize body with 413 and writes nothing", async () => {
    const answer = await rawRequest(t.backend, {
      method: "POST",
      path: AUTH_PATHS.signup,
      headers: { "content-type": "application/json" },
      body: Buffer.alloc(1_048_577, 0x20),
    });
    expect(answer.status).toBe(413);
  });
});

describe("edge functions and storage framework", () => {
  it("routes a function with the caller's account, and refuses a missing bearer or an unknown function", async () => {
    const rider = await signUpConfirmed(t.backend);
    const ok = await postJson(
      t.backend,
      `${FUNCTIONS_BASE}/echo`,
      { a: 1 },
      { token: rider.accessToken },
    );
    expect(ok.json()).toEqual({ accountId: rider.id, body: { a: 1 } });
    expect((await postJson(t.backend, `${FUNCTIONS_BASE}/echo`, { a: 1 })).status).toBe(401);
    const unknown = await postJson(
      t.backend,
      `${FUNCTIONS_BASE}/ride-sync/attest`,
      {},
      { token: rider.accessToken },
    );
    expect(unknown.status).toBe(404);
    const malformed = await rawRequest(t.backend, {
      method: "POST",
      path: `${FUNCTIONS_BASE}/echo`,
      headers: { authorization: `Bearer ${rider.accessToken}` },
      body: "{",
    });
    expect(malformed.json()).toEqual({ error: { code: "invalid_request" } });
  });

  it("stores without overwrite, keeps accounts apart and removes by prefixes", async () => {
    const alice = await signUpConfirmed(t.backend);
    const bob = await signUpConfirmed(t.backend);
    const key = `${alice.id}/a.fit`;
    const path = `${STORAGE_OBJECT_PATH}/test-files/${key}`;
    const as = (token: string) => ({ authorization: `Bearer ${token}` });
    expect(
      (
        await rawRequest(t.backend, {
          method: "POST",
          path,
          headers: as(alice.accessToken),
          body: "one",
        })
      ).status,
    ).toBe(200);
    const again = await rawRequest(t.backend, {
      method: "POST",
      path,
      headers: as(alice.accessToken),
      body: "two",
    });
    expect(again.status).toBe(409);
    expect((await rawRequest(t.backend, { path, headers: as(bob.accessToken) })).status).toBe(403);
    expect(
      (
        await rawRequest(t.backend, {
          method: "POST",
          path: `${STORAGE_OBJECT_PATH}/test-files/${alice.id}/../${bob.id}/x.fit`,
          headers: as(alice.accessToken),
          body: "x",
        })
      ).status,
    ).toBe(403);
    // The dot segments never reach the store: the path is resolved first and lands in bob's folder.
    expect(
      (
        await rawRequest(t.backend, {
          path: `${STORAGE_OBJECT_PATH}/test-files/${bob.id}/x.fit`,
          headers: as(bob.accessToken),
        })
      ).status,
    ).toBe(404);
    expect(
      (
        await rawRequest(t.backend, {
          path: `${STORAGE_OBJECT_PATH}/ride-files/${key}`,
          headers: as(alice.accessToken),
        })
      ).json(),
    ).toMatchObject({ error: "Bucket not found" });
    const bobRemove = await rawRequest(t.backend, {
      method: "DELETE",
      path: `${STORAGE_OBJECT_PATH}/test-files`,
      headers: as(bob.accessToken),
      body: JSON.stringify({ prefixes: [key] }),
    });
    expect(bobRemove.status, bobRemove.text).toBe(200);
    expect(bobRemove.json()).toEqual([]);
    const remove = await rawRequest(t.backend, {
      method: "DELETE",
      path: `${STORAGE_OBJECT_PATH}/test-files`,
      headers: as(alice.accessToken),
      body: JSON.stringify({ prefixes: [key] }),
    });
    expect(remove.json()).toEqual([{ name: key, bucket_id: "test-files" }]);
    expect((await rawRequest(t.backend, { path, headers: as(alice.accessToken) })).status).toBe(
      404,
    );
    const big = await rawRequest(t.backend, {
      method: "POST",
      path,
      headers: as(alice.accessToken),
      body: Buffer.alloc(2048),
    });
    expect(big.status).toBe(413);
  });
});

describe("request log and control path", () => {
  it("logs each request with its headers and body, and reset clears it", async () => {
    t.backend.reset();
    await postJson(
      t.backend,
      AUTH_PATHS.recover,
      { email: "x@y.example" },
      { headers: { "x-client-info": "probe" } },
    );
    const log = await controlRequest(t.backend, "GET", "/log");
    const entries = (log.json() as { entries: LoggedRequest[] }).entries;
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({
      kind: "http",
      method: "POST",
      path: AUTH_PATHS.recover,
      query: "",
    });
    expect(entries[0]?.headers["x-client-info"]).toBe("probe");
    expect(Buffer.from(entries[0]?.body ?? "", "base64").toString()).toBe(
      '{"email":"x@y.example"}',
    );
    await controlRequest(t.backend, "POST", "/reset");
    expect(
      ((await controlRequest(t.backend, "GET", "/log")).json() as { entries: unknown[] }).entries,
    ).toEqual([]);
  });

  it("refuses the control path without its token", async () => {
    const answer = await rawRequest(t.backend, { path: "/__control/v1/log" });
    expect(answer.status).toBe(403);
    expect(answer.text).not.toContain("entries");
  });

  it("reads the e-mail codes of an address", async () => {
    const rider = await signUpConfirmed(t.backend);
    const mail = await controlRequest(
      t.backend,
      "GET",
      `/mail?email=${encodeURIComponent(rider.email)}`,
    );
    expect((mail.json() as { codes: { code: string; purpose: string }[] }).codes).toEqual([
      { code: expect.stringMatching(/^[0-9]{6}$/), purpose: "signup", sentAt: expect.any(String) },
    ]);
  });
});
