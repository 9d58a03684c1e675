import { describe, expect, it } from "vitest";
import { authEndpoint, DEVELOPMENT_URL, PRODUCTION_BACKEND } from "./auth-endpoint";
import { authClientOptions, createClient } from "./backend-client";
import { erasePhone } from "./erase-phone";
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
