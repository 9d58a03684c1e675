import { describe, expect, it } from "vitest";
import { createSessionStorage, memoryStorage } from "./session-storage";
import { epochStorageKey, pointerKey, secureStoreKey } from "./session-keys";
import { errorName } from "./secret-port";
import { mapPort } from "./test-secret-port";

describe("secure store keys", () => {
  it.each([
    ["velandro.auth.production.pointer", "velandro.auth.production.pointer"],
    ["sb-abc-auth-token", "sb-abc-auth-token"],
    ["a b/c:d\u00e9", "a_b_c_d_"],
  ])("%s reaches the host as %s", (key, expected) => {
    expect(secureStoreKey(key)).toBe(expected);
  });

  it("lays out the pointer and epoch keys under the base key", () => {
    expect(pointerKey("velandro.auth.production")).toBe("velandro.auth.production.pointer");
    expect(epochStorageKey("velandro.auth.production", "abc12345")).toBe(
      "velandro.auth.production.session.abc12345",
    );
  });

  it.each([
    [new TypeError("x"), "TypeError"],
    [{ name: "storage" }, "storage"],
    ["text", "unknown"],
    [null, "unknown"],
  ])("names the error %#", (error, name) => expect(errorName(error)).toBe(name));
});

describe("session storage over the vault", () => {
  it("sanitises keys and round-trips values", async () => {
    const port = mapPort();
    const storage = createSessionStorage(port, () => {});
    await storage.setItem("k ey", "v");
    expect(port.records.get("k_ey")).toBe("v");
    expect(await storage.getItem("k ey")).toBe("v");
    await storage.removeItem("k ey");
    expect(await storage.getItem("k ey")).toBeNull();
  });

  it.each([
    [
      "read",
      (p: ReturnType<typeof mapPort>) => p.failReads("k"),
      "secure store read failed: storage",
    ],
    [
      "write",
      (p: ReturnType<typeof mapPort>) => p.failWrites("k"),
      "secure store write failed: storage",
    ],
    [
      "delete",
      (p: ReturnType<typeof mapPort>) => p.failDeletes("k"),
      "secure store delete failed: busy",
    ],
  ] as const)("a failed %s logs and does not throw", async (kind, fail, line) => {
    const port = mapPort({ k: "old" });
    fail(port);
    const lines: string[] = [];
    const storage = createSessionStorage(port, (l) => lines.push(l));
    if (kind === "read") expect(await storage.getItem("k")).toBeNull();
    if (kind === "write") await expect(storage.setItem("k", "new")).resolves.toBeUndefined();
    if (kind === "delete") await expect(storage.removeItem("k")).resolves.toBeUndefined();
    expect(lines).toEqual([line]);
    expect(port.records.get("k")).toBe("old");
  });

  it("memory storage keeps records apart from the vault", async () => {
    const a = memoryStorage();
    const b = memoryStorage();
    await a.setItem("k", "1");
    expect(await a.getItem("k")).toBe("1");
    expect(await b.getItem("k")).toBeNull();
    await a.removeItem("k");
    expect(await a.getItem("k")).toBeNull();
  });
});
