import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { canonicalSha256, canonicalize } from "./canonical-json";
import { sha256Text } from "./sha256";

class Point {
  x = 1;
}

describe("canonicalize", () => {
  it.each<[string, unknown, string]>([
    [
      "keys sorted by code unit, nested too",
      { b: 1, a: { z: [3, 1], y: null }, B: true },
      '{"B":true,"a":{"y":null,"z":[3,1]},"b":1}',
    ],
    ["1.0 as 1", 1.0, "1"],
    ["1e21", 1e21, "1e+21"],
    ["1e-7", 1e-7, "1e-7"],
    ["0.000001", 0.000001, "0.000001"],
    ["negative zero", -0, "0"],
    ["shortest double", 0.1 + 0.2, "0.30000000000000004"],
    ["escapes", 'q"\\\b\f\n\r\t\u0001\u001f', '"q\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f"'],
    ["raw beyond controls", "é\u2028😀/", '"é\u2028😀/"'],
    ["lone surrogates escaped in lower case", "\ud800x\uDFFF", '"\\ud800x\\udfff"'],
    ["empty containers", { a: [], b: {} }, '{"a":[],"b":{}}'],
    ["null prototype object", Object.assign(Object.create(null), { b: 1, a: 2 }), '{"a":2,"b":1}'],
    ["code-unit order beyond the BMP", { "\uffff": 1, "😀": 2 }, '{"😀":2,"\uffff":1}'],
    // Where the platform writer's own order or conversions would differ from the canonical text.
    ["integer-like keys by code unit", { a: 3, 9: 2, 10: 1 }, '{"10":1,"9":2,"a":3}'],
    [
      "a list with its own toJSON",
      { l: Object.assign([1, 2], { toJSON: () => "x" }) },
      '{"l":[1,2]}',
    ],
    ["a toJSON member that is data", { toJSON: 1, a: [true] }, '{"a":[true],"toJSON":1}'],
    [
      "sorted keys deep in lists",
      [{ a: 1, b: [{ c: "d" }] }, null],
      '[{"a":1,"b":[{"c":"d"}]},null]',
    ],
  ])("%s", (_name, value, expected) => {
    expect(canonicalize(value)).toBe(expected);
  });

  it("keeps a __proto__ key parsed from JSON as a member", () => {
    const value = JSON.parse('{"b":1,"__proto__":{"x":1}}');
    const text = canonicalize(value);
    expect(text).toBe('{"__proto__":{"x":1},"b":1}');
    expect(JSON.parse(text)).toEqual(value);
  });

  it.each<[string, unknown, string]>([
    ["NaN member", { x: NaN }, "Unsupported non-finite number at $.x."],
    ["Infinity in a list", [1, -Infinity], "Unsupported non-finite number at $[1]."],
    ["an absent member value", { a: { "b-c": undefined } }, "Unsupported undefined at $.a['b-c']."],
    ["a list hole", [1, , 2], "Unsupported undefined at $[1]."],
    ["a date", { at: new Date(0) }, "Unsupported non-plain object at $.at."],
    ["a map", new Map(), "Unsupported non-plain object at $."],
    ["a class instance", [new Point()], "Unsupported non-plain object at $[0]."],
    ["a symbol key", { a: { [Symbol("s")]: 1 } }, "Unsupported symbol key at $.a."],
    ["a function", { f: () => 1 }, "Unsupported function at $.f."],
    ["a big integer", 1n, "Unsupported bigint at $."],
    // The first fault in the value's own member order is named, not the first in sorted order.
    [
      "first fault in member order",
      { z: NaN, a: undefined },
      "Unsupported non-finite number at $.z.",
    ],
  ])("throws for %s", (_name, value, message) => {
    expect(() => canonicalize(value)).toThrow(new TypeError(message));
  });

  it("round-trips through JSON.parse and does not depend on key order", () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        const text = canonicalize(value);
        expect(JSON.parse(text)).toEqual(JSON.parse(JSON.stringify(value)));
        expect(canonicalize(reversedKeys(value))).toBe(text);
      }),
    );
  });

  it("canonicalSha256 hashes the canonical text with the given function", () => {
    const seen: string[] = [];
    const hash = (text: string) => {
      seen.push(text);
      return "h:" + text.length;
    };
    expect(canonicalSha256({ b: 1, a: 2 }, hash)).toBe("h:13");
    expect(seen).toEqual(['{"a":2,"b":1}']);
    expect(canonicalSha256({ b: [1], a: "x" }, sha256Text)).toBe(
      canonicalSha256({ a: "x", b: [1] }, sha256Text),
    );
  });
});

/** The same JSON value with every object's keys inserted in reverse order. */
function reversedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reversedKeys);
  if (typeof value === "object" && value !== null) {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).reverse()) {
      Object.defineProperty(out, key, {
        value: reversedKeys((value as Record<string, unknown>)[key]),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
    return out;
  }
  return value;
}
