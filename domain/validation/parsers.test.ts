import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  arrayOf,
  atRoot,
  boolean,
  integer,
  isUnknownArray,
  keyPath,
  literalUnion,
  nonEmptyString,
  nonNegativeInteger,
  nonNegativeNumber,
  nullableOf,
  number,
  objectOf,
  optionalOf,
  positiveInteger,
  refined,
  string,
  type ObjectFields,
  type Parser,
} from "./parsers";
import { assertNever, collect, err, issue, ok } from "./result";

type Refusal = [code: string, message: string];

describe("primitive parsers", () => {
  const cases: [string, Parser<unknown>, unknown, Refusal | null][] = [
    ["string accepts text", string, "x", null],
    ["string refuses a number", string, 1, ["type", "expected a string"]],
    ["nonEmptyString refuses empty", nonEmptyString, "", ["format", "expected a non-empty string"]],
    ["nonEmptyString refuses null", nonEmptyString, null, ["type", "expected a string"]],
    ["boolean accepts false", boolean, false, null],
    ["boolean refuses 0", boolean, 0, ["type", "expected a boolean"]],
    ["number accepts -0.5", number, -0.5, null],
    ["number refuses a numeric text", number, "1", ["type", "expected a number"]],
    ["number refuses NaN", number, NaN, ["non-finite", "expected a finite number"]],
    ["number refuses Infinity", number, Infinity, ["non-finite", "expected a finite number"]],
    ["number accepts the largest double", number, Number.MAX_VALUE, null],
    ["integer refuses 1.5", integer, 1.5, ["type", "expected an integer"]],
    ["integer refuses -Infinity", integer, -Infinity, ["non-finite", "expected a finite number"]],
    ["positiveInteger refuses 0", positiveInteger, 0, ["range", "expected a positive integer"]],
    ["positiveInteger accepts 1", positiveInteger, 1, null],
    ["nonNegativeInteger accepts 0", nonNegativeInteger, 0, null],
    [
      "nonNegativeInteger refuses -1",
      nonNegativeInteger,
      -1,
      ["range", "expected a non-negative integer"],
    ],
    ["nonNegativeInteger refuses 0.5", nonNegativeInteger, 0.5, ["type", "expected an integer"]],
    ["nonNegativeNumber accepts 0.5", nonNegativeNumber, 0.5, null],
    [
      "nonNegativeNumber refuses -0.1",
      nonNegativeNumber,
      -0.1,
      ["range", "expected a non-negative number"],
    ],
    ["nonNegativeNumber refuses a boolean", nonNegativeNumber, true, ["type", "expected a number"]],
  ];
  it.each(cases)("%s", (_name, parser, value, refusal) => {
    const result = parser(value, "$.v");
    if (refusal === null) expect(result).toEqual({ ok: true, value });
    else expect(result).toEqual(err([issue("$.v", ...refusal)]));
  });
});

describe("keyPath", () => {
  it.each([
    ["$", "x", "$.x"],
    ["$", "_a1", "$._a1"],
    ["$", "a-b", "$['a-b']"],
    ["$", "1a", "$['1a']"],
    ["$", "", "$['']"],
    ["$.o", "a'b\\c", "$.o['a\\'b\\\\c']"],
    ["$", "é", "$['é']"],
  ])("%s + %s → %s", (path, key, expected) => {
    expect(keyPath(path, key)).toBe(expected);
  });
});

describe("combinators", () => {
  const colour = literalUnion(["red", "green"], "unknown-colour");

  it("literalUnion answers its caller's code and lists the values", () => {
    expect(colour("red", "$")).toEqual(ok("red"));
    expect(colour("blue", "$.c")).toEqual(
      err([issue("$.c", "unknown-colour", "expected one of: red, green")]),
    );
    expect(colour(3, "$.c")).toEqual(err([issue("$.c", "type", "expected a string")]));
  });

  it("arrayOf collects every element issue at its index and freezes the list", () => {
    const parse = atRoot(arrayOf(positiveInteger));
    expect(parse([1, 0, "x", 2])).toEqual(
      err([
        issue("$[1]", "range", "expected a positive integer"),
        issue("$[2]", "type", "expected a number"),
      ]),
    );
    const parsed = parse([1, 2]);
    expect(parsed).toEqual(ok([1, 2]));
    expect(parsed.ok && Object.isFrozen(parsed.value)).toBe(true);
    expect(parse({ length: 1, 0: 1 })).toEqual(err([issue("$", "type", "expected an array")]));
  });

  it("nullableOf passes null and hands the rest on", () => {
    const parser = nullableOf(positiveInteger);
    expect(parser(null, "$")).toEqual(ok(null));
    expect(parser(undefined, "$")).toEqual(err([issue("$", "type", "expected a number")]));
  });

  it("refined runs its check only after the parser succeeds", () => {
    const even = refined(integer, (value, path) =>
      value % 2 === 0 ? [] : [issue(path, "range", "expected an even number")],
    );
    expect(even(4, "$")).toEqual(ok(4));
    expect(even(3, "$.n")).toEqual(err([issue("$.n", "range", "expected an even number")]));
    expect(even(3.5, "$.n")).toEqual(err([issue("$.n", "type", "expected an integer")]));
  });

  it("collect keeps values in order or concatenates all issues", () => {
    expect(collect([ok(1), ok(2)])).toEqual(ok([1, 2]));
    const a = issue("$.a", "x", "a");
    const b = issue("$.b", "y", "b");
    expect(collect([err([a]), ok(1), err([b])])).toEqual(err([a, b]));
  });

  it("assertNever names the value", () => {
    expect(() => assertNever({ kind: "x" } as never)).toThrow(
      new TypeError('Unexpected value: {"kind":"x"}'),
    );
  });

  it("isUnknownArray tells arrays from array-likes", () => {
    expect([isUnknownArray([]), isUnknownArray({ length: 0 }), isUnknownArray("ab")]).toEqual([
      true,
      false,
      false,
    ]);
  });
});

describe("objectOf", () => {
  const parse = atRoot(
    objectOf({ name: nonEmptyString, count: positiveInteger, note: optionalOf(string) }),
  );

  it("reports missing and bad fields in declaration order, then unexpected keys in input order", () => {
    expect(parse({ zeta: 1, count: 0, "a-b": 2 })).toEqual(
      err([
        issue("$.name", "missing", "required value is missing"),
        issue("$.count", "range", "expected a positive integer"),
        issue("$.zeta", "unexpected-key", "unexpected key"),
        issue("$['a-b']", "unexpected-key", "unexpected key"),
      ]),
    );
  });

  it("one missing field and two unexpected keys give three issues", () => {
    expect(parse({ y: 1, name: "n", x: 2 })).toEqual(
      err([
        issue("$.count", "missing", "required value is missing"),
        issue("$.y", "unexpected-key", "unexpected key"),
        issue("$.x", "unexpected-key", "unexpected key"),
      ]),
    );
  });

  it("leaves an absent optional field unset and freezes the value", () => {
    const parsed = parse({ name: "n", count: 2 });
    expect(parsed).toEqual(ok({ name: "n", count: 2 }));
    expect(parsed.ok && Object.keys(parsed.value)).toEqual(["name", "count"]);
    expect(parsed.ok && Object.isFrozen(parsed.value)).toBe(true);
    expect(parse({ name: "n", count: 2, note: undefined })).toEqual(
      err([issue("$.note", "type", "expected a string")]),
    );
  });

  it.each([null, [], "x", 3, undefined])("refuses %j as an object", (value) => {
    expect(parse(value)).toEqual(err([issue("$", "type", "expected an object")]));
  });

  it("nests paths through objects and lists", () => {
    const outer = atRoot(objectOf({ items: arrayOf(objectOf({ id: positiveInteger })) }));
    expect(outer({ items: [{ id: 1 }, { id: 1 }, { id: -1 }] })).toEqual(
      err([issue("$.items[2].id", "range", "expected a positive integer")]),
    );
  });

  it("treats prototype keys as plain unexpected keys and never touches a prototype", () => {
    const input = JSON.parse(
      '{"name":"n","count":1,"__proto__":{"polluted":true},"constructor":1}',
    );
    expect(parse(input)).toEqual(
      err([
        issue("$.__proto__", "unexpected-key", "unexpected key"),
        issue("$.constructor", "unexpected-key", "unexpected key"),
      ]),
    );
    const fields: ObjectFields = Object.fromEntries([["__proto__", optionalOf(number)]]);
    const protoField = atRoot(objectOf(fields));
    const parsed = protoField(JSON.parse('{"__proto__":5}'));
    expect(parsed.ok && Object.getPrototypeOf(parsed.value)).toBe(Object.prototype);
    expect(parsed.ok && Object.getOwnPropertyDescriptor(parsed.value, "__proto__")?.value).toBe(5);
    expect(({} as Record<string, unknown>)["polluted"]).toBeUndefined();
  });

  it("does not read inherited fields as present", () => {
    const inherited = Object.create({ name: "n", count: 1 }) as object;
    expect(parse(inherited)).toEqual(
      err([
        issue("$.name", "missing", "required value is missing"),
        issue("$.count", "missing", "required value is missing"),
      ]),
    );
  });

  it("answers a result for any JSON-like input and never throws", () => {
    fc.assert(
      fc.property(fc.anything(), (value) => {
        const result = parse(value);
        expect(typeof result.ok).toBe("boolean");
        if (!result.ok) expect(result.issues.length).toBeGreaterThan(0);
      }),
    );
  });
});
