import { describe, expect, it } from "vitest";
import { harnessAvailable, startHarness } from "./support/harness";

describe.runIf(harnessAvailable())("headless host harness", () => {
  it("answers through the real dispatcher", async () => {
    const host = await startHarness();
    await expect(host.invoke("desktop_platform")).resolves.toBe("windows");
    await expect(host.invoke("Desktop_platform")).rejects.toThrow(
      "Command Desktop_platform not found",
    );
    expect(await host.close()).toBe(0);
  });
});
