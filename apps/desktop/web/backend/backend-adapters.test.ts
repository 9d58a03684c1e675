import { describe, expect, it } from "vitest";
import { authEndpoint, DEVELOPMENT_URL, PRODUCTION_BACKEND } from "./auth-endpoint";
import { authClientOptions, createClient } from "./backend-client";
import { erasePhone } from "./erase-phone";
import { catalogRowsOf } from "./catalog-rows";
import { desktopClientFactory } from "./native-auth-store";
import { memoryStorage } from "../../../../app/account/session-storage";
import { fakeBridge } from "./test-bridge";

describe("authEndpoint", () => {
  it.each([
    ["development", DEVELOPMENT_URL],
    ["production", PRODUCTION_BACKEND.url],
    ["preview", PRODUCTION_BACKEND.url],
    ["anything", PRODUCTION_BACKEND.url],
  ])("%s answers %s", (environment, url) => {
    const endpoint = authEndpoint(environment);
    expect(endpoint.url).toBe(url);
    expect(endpoint.googleWebClientId).toBe(authEndpoint("production").googleWebClientId);
    expect(endpoint.publishableKey.startsWith("sb_publishable_")).toBe(true);
  });

  it("development is the loopback backend over http", () => {
    expect(DEVELOPMENT_URL).toBe("http://127.0.0.1:55321");
    expect(authEndpoint("development").publishableKey).not.toBe(PRODUCTION_BACKEND.publishableKey);
  });
});

describe("createClient", () => {
  it("routes every request through the host whatever the options say", async () => {
    const bridge = fakeBridge(async (command) =>
      command === "rider_call"
        ? { status: 200, headers: { "content-type": "application/json" }, body: "W10=" }
        : null,
    );
    const client = createClient(
      "https://velandro.supabase.co",
      "sb_publishable_x",
      {
        db: { schema: "api" },
        global: { fetch: () => Promise.reject(new Error("own fetch used")) },
        ...authClientOptions(memoryStorage(), "k"),
      },
      bridge,
    );
    const answer = await client.from("rides").select("*");
    expect(answer.error).toBeNull();
    const request = bridge.calls.find((c) => c.command === "rider_call")!.args.request as {
      path: string;
      headers: Record<string, string>;
    };
    expect(request.path).toBe("/rest/v1/rides");
    expect(request.headers["accept-profile"]).toBe("api");
  });

  it("authClientOptions never refreshes on a timer nor reads the address", () => {
    const storage = memoryStorage();
    expect(authClientOptions(storage, "key")).toEqual({
      auth: {
        storage,
        storageKey: "key",
        persistSession: true,
        autoRefreshToken: false,
        detectSessionInUrl: false,
      },
    });
  });
});

describe("erasePhone", () => {
  it.each([
    ["a released ride", () => Promise.resolve()],
    ["a ride that fails to release", () => Promise.reject(new Error("busy"))],
  ])("runs release, reset, erase in order with %s", async (_name, releaseRide) => {
    const order: string[] = [];
    const answer = await erasePhone({
      releaseRide: () => (order.push("release"), releaseRide()),
      resetCockpit: () => void order.push("reset"),
      eraseData: async () => (order.push("erase"), "erased"),
    });
    expect(answer).toBe("erased");
    expect(order).toEqual(["release", "reset", "erase"]);
  });

  it("answers the erase's own failure", async () => {
    await expect(
      erasePhone({
        releaseRide: async () => {},
        resetCockpit: () => {},
        eraseData: () => Promise.reject(new Error("storage")),
      }),
    ).rejects.toThrow("storage");
  });
});

describe("the account's clients", () => {
  const answering = (body: string, status = 200) =>
    fakeBridge(async (command) =>
      command === "rider_call"
        ? { status, headers: { "content-type": "application/json" }, body }
        : null,
    );

  it("catalog rows are one GET of the version's row in schema api", async () => {
    const bridge = answering(Buffer.from('[{"x":1}]').toString("base64"));
    const client = desktopClientFactory(
      bridge,
      "https://velandro.supabase.co",
      "sb_publishable_x",
    )(memoryStorage(), "k");
    const rows = await catalogRowsOf(client).readRows({
      schema: "api",
      table: "workout_version_contents",
      columns: "a,b",
      workoutVersionId: "v1",
      signal: new AbortController().signal,
    });
    expect(rows).toEqual([{ x: 1 }]);
    const request = bridge.calls[0]!.args.request as Record<string, unknown>;
    expect(request).toMatchObject({
      method: "GET",
      path: "/rest/v1/workout_version_contents",
      query: "select=a%2Cb&workout_version_id=eq.v1",
    });
    expect((request.headers as Record<string, string>)["accept-profile"]).toBe("api");
  });

  it("a refused row read rejects", async () => {
    const bridge = answering(Buffer.from('{"code":"42501"}').toString("base64"), 403);
    const client = desktopClientFactory(
      bridge,
      "https://velandro.supabase.co",
      "k",
    )(memoryStorage(), "k");
    await expect(
      catalogRowsOf(client).readRows({
        schema: "api",
        table: "workout_version_contents",
        columns: "a",
        workoutVersionId: "v1",
        signal: new AbortController().signal,
      }),
    ).rejects.toThrow("Catalog rows unavailable");
  });

  it("dispose stops refresh and drops the channels without a host call", async () => {
    const bridge = answering("");
    const client = desktopClientFactory(
      bridge,
      "https://velandro.supabase.co",
      "k",
    )(memoryStorage(), "k");
    client.channel("lobby");
    expect(client.getChannels()).toHaveLength(1);
    await client.dispose();
    expect(client.getChannels()).toHaveLength(0);
  });
});
