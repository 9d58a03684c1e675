import { describe, expect, it } from "vitest";
import {
  TAB_BAR_REGULAR_MIN_HEIGHT,
  WIDE_LAYOUT_MIN_WIDTH,
  classifyLayoutWidth,
  classifyTabBarHeight,
  libraryColumns,
  splitPanes,
  tabBarDensity,
} from "./layout-rules";
import { BottomTabInset, tabBarReserve } from "./tokens";

describe("layout rules", () => {
  it("constants", () => {
    expect([WIDE_LAYOUT_MIN_WIDTH, TAB_BAR_REGULAR_MIN_HEIGHT]).toEqual([600, 500]);
  });

  it.each([
    [0, "compact"],
    [599.5, "compact"],
    [600, "wide"],
    [1280, "wide"],
  ] as const)("width %s is %s", (width, layout) => {
    expect(classifyLayoutWidth(width)).toBe(layout);
  });

  it.each([-1, -0.5, NaN, Infinity, -Infinity])("width %s throws", (width) => {
    expect(() => classifyLayoutWidth(width)).toThrow(
      new Error("Layout width must be a finite non-negative number."),
    );
  });

  it.each([
    [680, 679, 1.35, true],
    [680, 680, 1, false],
    [679, 400, 1, false],
    [1000, 600, 1.4, false],
    [1280, 800, 1, true],
  ])("splitPanes(%s, %s, %s) is %s", (width, height, scale, split) => {
    expect(splitPanes(width, height, scale)).toBe(split);
  });

  it.each([
    [498, 1, 2],
    [567, 1, 2],
    [568, 1, 3],
    [328, 1, 2],
    [327, 1, 1],
    [0, 1, 1],
    [972, 2, 3],
    [971, 2, 2],
    [644, 2, 2],
    [643, 2, 1],
    // Scales below 1 keep the cell at 158.
    [568, 0.5, 3],
  ])("libraryColumns(%s, %s) is %s", (width, scale, columns) => {
    expect(libraryColumns(width, scale)).toBe(columns);
  });

  it.each([
    [0, "compact"],
    [499, "compact"],
    [499.9, "compact"],
    [500, "regular"],
  ] as const)("window height %s gives a %s tab bar", (height, density) => {
    expect(classifyTabBarHeight(height)).toBe(density);
  });

  it.each([-1, NaN, Infinity])("window height %s throws", (height) => {
    expect(() => classifyTabBarHeight(height)).toThrow(
      new Error("Window height must be a finite non-negative number."),
    );
    expect(() => tabBarDensity(height, 1000)).toThrow(
      "Window height must be a finite non-negative number.",
    );
  });

  it.each([
    [499, 2000, 1, "compact"],
    [800, 309, 1, "compact"],
    [800, 310, 1, "regular"],
    [800, 619, 2, "compact"],
    [800, 620, 2, "regular"],
    [800, 310, 0.5, "regular"],
  ] as const)("tabBarDensity(%s, %s, %s) is %s", (height, width, scale, density) => {
    expect(tabBarDensity(height, width, scale)).toBe(density);
  });

  it("the font scale of the density defaults to 1", () => {
    expect([tabBarDensity(800, 309), tabBarDensity(800, 310)]).toEqual(["compact", "regular"]);
  });

  it("nothing is reserved for the desktop tab bar", () => {
    expect([
      BottomTabInset,
      tabBarReserve(),
      tabBarReserve("compact"),
      tabBarReserve("regular"),
    ]).toEqual([0, 0, 0, 0]);
  });
});
