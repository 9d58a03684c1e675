import { describe, expect, it } from "vitest";
import { tabBarLayout } from "./shell-context";

describe("the tab bar's layout", () => {
  it("before hydration is the compact default", () => {
    expect(tabBarLayout(null)).toEqual({ side: 16, density: "compact" });
  });

  it.each([
    // side = max(16, (w − 1120) / 2); density from the height and w − 2(side + 9)
    [860, 620, 1, { side: 16, density: "regular" }],
    [1120, 620, 1, { side: 16, density: "regular" }],
    [1280, 800, 1, { side: 80, density: "regular" }],
    [1280, 499, 1, { side: 80, density: "compact" }],
    [1280, 500, 1, { side: 80, density: "regular" }],
    // 360 − 50 = 310 → 62 a tab: regular; one pixel less is compact
    [360, 800, 1, { side: 16, density: "regular" }],
    [359, 800, 1, { side: 16, density: "compact" }],
    [360, 800, 1.1, { side: 16, density: "compact" }],
    [10, 800, 1, { side: 16, density: "compact" }],
  ] as const)("at %i × %i with font scale %s is %j", (width, height, scale, expected) => {
    expect(tabBarLayout({ width, height }, scale)).toEqual(expected);
  });
});
