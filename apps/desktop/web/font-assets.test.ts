import { describe, expect, it } from "vitest";
import { FONT_FACES } from "../../../app/theme/fonts";
import { FONT_ASSETS, subsetIconFont } from "./font-assets";

describe("font assets", () => {
  it("every face the page loads is in the bundle, with the licence of each family", () => {
    const names = FONT_ASSETS.map((asset) => `/${asset.fileName}`);
    for (const face of FONT_FACES) expect(names).toContain(face.url);
    expect(names.filter((name) => name.includes("LICENSE"))).toHaveLength(3);
  });

  it("the icon font cut is small, a real font, and the same bytes every build", async () => {
    const [first, second] = await Promise.all([subsetIconFont(), subsetIconFont()]);
    expect(first.subarray(0, 4).toString("latin1")).toBe("wOF2");
    expect(first.length).toBeLessThan(8 * 1024);
    expect(Buffer.compare(first, second)).toBe(0);
  });

  it("fewer code points give a smaller font", async () => {
    const one = await subsetIconFont([0xe838]);
    const all = await subsetIconFont();
    expect(one.length).toBeLessThan(all.length);
  });
});
