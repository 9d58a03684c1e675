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

  it("survives page lines nested far deeper than the host reads", async () => {
    const host = await startHarness();
    const levels = 100_000;
    const deep = "[".repeat(levels) + "1" + "]".repeat(levels);
    host.sendRaw(`{"id":${deep},"cmd":"desktop_platform","args":{}}`);
    host.sendRaw(`{"id":1000,"cmd":"ble_operation","args":{"owner":"x","request":${deep}}}`);
    await expect(
      host.invoke("ble_operation", { owner: "8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10", request: {} }),
    ).rejects.toThrow("invalid args `request`");
    await expect(host.invoke("desktop_platform")).resolves.toBe("windows");
    expect(await host.close()).toBe(0);
  });
});
