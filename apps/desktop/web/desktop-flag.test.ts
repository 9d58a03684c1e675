import { describe, expect, it, vi } from "vitest";
import { isClientPlatform, recordClientPlatform } from "./client-platform";

describe("desktop flag", () => {
  it.each([
    ["windows", true],
    ["macos", true],
    ["linux", false],
    ["Windows", false],
    ["", false],
    [null, false],
  ])("platform word %j accepted: %s", (word, accepted) => {
    expect(isClientPlatform(word)).toBe(accepted);
  });

  it("refuses to be read before the platform is recorded, then answers it", async () => {
    vi.resetModules();
    await expect(import("./desktop-flag")).rejects.toThrow("The host platform is not recorded yet");
    recordClientPlatform(globalThis, "windows");
    vi.resetModules();
    const flag = await import("./desktop-flag");
    expect(flag.clientPlatform).toBe("windows");
    expect(flag.desktop).toBe(true);
    expect(() => {
      (globalThis as { velandroPlatform?: string }).velandroPlatform = "macos";
    }).toThrow(TypeError);
    expect(Object.keys(globalThis)).not.toContain("velandroPlatform");
  });
});
