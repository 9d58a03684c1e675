import { describe, expect, it } from "vitest";
import { parseBackendSettingsFile, settingsFor } from "./settings-file";

const good = settingsFor(55321, "sb_publishable_abcdefghijkl", "/data/tls/ca.pem");

describe("the backend settings file", () => {
  it("reads back what the backend writes", () => {
    expect(parseBackendSettingsFile(JSON.parse(JSON.stringify(good)))).toEqual(good);
    expect(good.url).toBe("https://local.velandro.test:55321");
  });

  it.each([
    ["a path after the origin", { url: `${good.url}/` }],
    ["plain http", { url: "http://local.velandro.test:55321" }],
    ["a host outside the suffix", { url: "https://local.example.com:55321" }],
    ["an upper-case host", { url: "https://LOCAL.velandro.test:55321" }],
    ["a key without the prefix", { publishableKey: "anon-key-1234567890" }],
    ["a port out of range", { port: 70_000 }],
    ["an extra key", { secret: "x" }],
    ["a missing key", { caFile: undefined }],
  ])("refuses %s", (_name, change) => {
    const changed = JSON.parse(JSON.stringify({ ...good, ...change })) as unknown;
    expect(parseBackendSettingsFile(changed)).toBeNull();
  });
});
