// The page's links and the host's allowed list come from one settings file: every URL the page
// can send passes the host's check, and near misses do not.
import { describe, expect, it } from "vitest";
import { OPENABLE_LINKS } from "../app/config/release-links";
import { harnessAvailable, startHarness } from "./support/harness";

describe.runIf(harnessAvailable())("desktop services through the harness", () => {
  it("accepts every link the page can open and nothing near it", async () => {
    const host = await startHarness();
    expect(OPENABLE_LINKS).toHaveLength(5);
    for (const url of OPENABLE_LINKS) {
      // Past the allowed list; the harness has no desktop to open it with.
      await expect(host.invoke("open_link", { url })).rejects.toBe("storage");
      for (const near of [
        `${url}/`,
        `${url}?x`,
        url.replace("https://", "http://"),
        url.toUpperCase(),
      ]) {
        await expect(host.invoke("open_link", { url: near })).rejects.toBe("invalid");
      }
    }
    expect(await host.close()).toBe(0);
  });

  it("checks file commands before any dialog", async () => {
    const host = await startHarness();
    await expect(host.invoke("save_calendar", { calendar: "\nBEGIN:VCALENDAR" })).rejects.toBe(
      "invalid",
    );
    await expect(host.invoke("share_invitation", { message: "" })).rejects.toBe("invalid");
    await expect(host.invoke("save_fit", { path: "partitions/x/rides/y.fit" })).rejects.toBe(
      "invalid",
    );
    await expect(host.invoke("privacy_settings", { device: "camera" })).rejects.toThrow(
      "unknown variant",
    );
    expect(await host.close()).toBe(0);
  });
});
