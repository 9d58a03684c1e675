import { describe, expect, it } from "vitest";
import {
  inlineFieldTakesRow,
  meterFraction,
  pinnedActionsInset,
  profileBarsGeometry,
  profileGeometry,
  statGridStacks,
} from "./layout-geometry";
import { fitScale } from "./primitives/fit-text";
import { choiceBorder, choiceFill, choiceHorizontalPadding, choiceInk } from "./choice";

describe("component geometry", () => {
  it.each([
    [305, 1, true],
    [306, 1, false],
    [611, 2, true],
    [612, 2, false],
  ])("a stat grid %s wide at font scale %s stacks: %s", (width, scale, stacks) => {
    expect(statGridStacks(width, scale)).toBe(stacks);
  });

  it.each([
    [355, 1, true],
    [356, 1, false],
    [1280, 1, false],
  ])("an inline field in a window %s wide (scale %s) takes the whole row: %s", (w, s, row) => {
    expect(inlineFieldTakesRow(w, s)).toBe(row);
  });

  it.each([
    [5, 0, 0],
    [5, -3, 0],
    [0, 10, 0],
    [-2, 10, 0],
    [5, 10, 0.5],
    [15, 10, 1],
  ])("a meter at %s of %s is filled to %s", (value, total, fraction) => {
    expect(meterFraction(value, total)).toBe(fraction);
  });

  it("the pinned bar's inset starts at 104, then follows the measured height", () => {
    expect(pinnedActionsInset(null)).toBe(104);
    expect(pinnedActionsInset(130.5)).toBe(154.5);
  });

  it("profile bars: scale is at least 150, bars at least 3 high, the FTP line at 100 / scale", () => {
    expect(profileBarsGeometry([50, 100, 0], 60)).toEqual({ heights: [20, 40, 3], ftpLine: 40 });
    const tall = profileBarsGeometry([200], 42);
    expect(tall.heights[0]).toBeCloseTo((200 / 210) * 42);
    expect(tall.ftpLine).toBeCloseTo((100 / 210) * 42);
    expect(profileBarsGeometry([], 10)).toEqual({ heights: [], ftpLine: (100 / 150) * 10 });
  });

  it("profile: tallest bar 90, at least 2, nothing for 0 or less, opacity by share", () => {
    const bars = profileGeometry([200, 100, 1, 0, -5]);
    expect(bars.map((bar) => bar.height)).toEqual([90, 45, 2, 0, 0]);
    [1, 0.6, 0.2 + 0.8 / 200, 0.2, 0.18].forEach((opacity, index) =>
      expect(bars[index]!.opacity).toBeCloseTo(opacity, 10),
    );
    // Below 1 the largest counts as 1.
    const [half] = profileGeometry([0.5]);
    expect(half!.height).toBe(45);
    expect(half!.opacity).toBeCloseTo(0.6, 10);
  });

  it.each([
    [100, 200, 0.85, 1],
    [200, 100, 0.85, 0.85],
    [110, 100, 0.85, 100 / 110],
    [0, 0, 0.85, 1],
  ])("text %s wide in %s (min %s) is scaled by %s", (natural, available, min, scale) => {
    expect(fitScale(natural, available, min)).toBeCloseTo(scale);
  });
});

describe("choice looks", () => {
  const base = {
    on: false,
    disabled: false,
    half: false,
    compact: false,
    kind: "default" as const,
  };
  it.each([
    ["default", base, "backgroundElement", "brand", "border", 13],
    ["on", { ...base, on: true }, "brand", "onBrand", null, 13],
    ["primary", { ...base, kind: "primary" }, "accent", "onAccent", null, 13],
    [
      "disabled primary",
      { ...base, kind: "primary", disabled: true },
      "border",
      "textSecondary",
      null,
      13,
    ],
    ["disabled", { ...base, disabled: true }, "background", "textSecondary", "border", 13],
    ["danger", { ...base, kind: "danger" }, "backgroundElement", "danger", "danger", 13],
    ["segment", { ...base, kind: "segment" }, null, "brand", null, 4],
    ["segment on", { ...base, kind: "segment", on: true }, "brand", "onBrand", null, 4],
    ["rating", { ...base, kind: "rating" }, "backgroundElement", "brand", "border", 4],
    ["half", { ...base, half: true }, "backgroundElement", "brand", "border", 7],
    ["compact", { ...base, compact: true }, "backgroundElement", "brand", "border", 7],
  ] as const)("%s", (_name, state, fill, ink, border, padding) => {
    expect([
      choiceFill(state),
      choiceInk(state),
      choiceBorder(state),
      choiceHorizontalPadding(state),
    ]).toEqual([fill, ink, border, padding]);
  });
});
