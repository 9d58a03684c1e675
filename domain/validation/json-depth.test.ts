import { describe, expect, it } from "vitest";
import { MAX_JSON_DEPTH, nestsDeeperThan } from "./json-depth";

const arrays = (levels: number): unknown => JSON.parse("[".repeat(levels) + "]".repeat(levels));
const objects = (levels: number): unknown => {
  let value: unknown = 1;
  for (let i = 0; i < levels; i++) value = { a: value };
  return value;
};

describe("nestsDeeperThan", () => {
  it.each([
    ["a scalar", 7, 0, false],
    ["null", null, 0, false],
    ["an empty array at limit 0", [], 0, true],
    ["an empty array at limit 1", [], 1, false],
    ["two levels of arrays at limit 1", [[]], 1, true],
    ["objects at the limit", objects(3), 3, false],
    ["objects one past the limit", objects(4), 3, true],
    ["a deep branch beside a shallow one", { a: 1, b: [{ c: [[]] }] }, 3, true],
    ["wide but shallow", { a: Array.from({ length: 1000 }, () => ({})) }, 3, false],
  ])("%s", (_name, value, limit, deeper) => {
    expect(nestsDeeperThan(value, limit)).toBe(deeper);
  });

  it("measures a hundred thousand levels without overflowing", () => {
    expect(nestsDeeperThan(arrays(100_000), MAX_JSON_DEPTH)).toBe(true);
    expect(nestsDeeperThan(arrays(MAX_JSON_DEPTH), MAX_JSON_DEPTH)).toBe(false);
  });
});
