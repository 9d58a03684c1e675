// Every parser meets what a stored document or the backend could hold: it answers issues, never
// throws, and never lets a key reach a prototype.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import * as domain from "./index";

const parsers: [string, (value: unknown) => domain.ValidationResult<unknown>][] = [
  ...Object.entries(domain.DOCUMENT_PAYLOAD_PARSERS).map(
    ([name, parser]) =>
      [name, (value: unknown) => parser(value, "$")] as [
        string,
        (value: unknown) => domain.ValidationResult<unknown>,
      ],
  ),
  ["root", (value) => domain.rootPayloadParser(value, "$")],
  ["ride content", domain.parseRideContent],
  ["FTP suggestion", domain.parseFtpSuggestion],
  ["account reference", domain.parseRiderAccountRef],
  ["UTC instant", domain.parseUtcInstant],
  ["watts", domain.parseWatts],
  ["engine snapshot", domain.restoreEngineSnapshot],
  [
    "engine snapshot claiming version 1",
    (value) =>
      domain.restoreEngineSnapshot(
        typeof value === "object" && value !== null && !Array.isArray(value)
          ? { ...value, snapshotSchemaVersion: 1 }
          : value,
      ),
  ],
  ["engine recovery", domain.recoverEngineFromSnapshot],
  ["catalog workout", domain.parseCatalogWorkout],
  ["workout version", domain.parseWorkoutVersion],
  ["workout version preview", domain.parseWorkoutVersionPreview],
  ["workout collection", domain.parseWorkoutCollection],
  ["catalog snapshot", domain.parseCatalogSnapshot],
  ["catalog bundle", (value) => domain.parseCatalogBundle(value, domain.sha256Text)],
  [
    "generated workout",
    (value) =>
      domain.buildGeneratedWorkout(value, {
        id: "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b",
        sha256: domain.sha256Text,
      }),
  ],
];

const nasty = fc.oneof(
  fc.constantFrom(
    NaN,
    Infinity,
    -Infinity,
    1e308,
    -1e308,
    2 ** 53 + 1,
    -0,
    "\ud800",
    "\udfff\ud800",
    "x".repeat(100_000),
  ),
  fc.string({ unit: "binary" }),
);
const hostile = fc.letrec((tie) => ({
  value: fc.oneof(
    { depthSize: "small" },
    nasty,
    fc.anything({
      withNullPrototype: true,
      withBoxedValues: true,
      withMap: true,
      withSet: true,
      withSparseArray: true,
    }),
    fc.array(tie("value"), { maxLength: 4 }),
    fc.dictionary(
      fc.oneof(
        fc.constantFrom(
          "__proto__",
          "constructor",
          "prototype",
          "toString",
          "segments",
          "rides",
          "content",
        ),
        fc.string(),
      ),
      tie("value"),
      { maxKeys: 5 },
    ),
  ),
})).value;

function deeplyNested(depth: number): unknown {
  let value: unknown = {};
  for (let i = 0; i < depth; i++) value = { content: value, segments: [value] };
  return value;
}

describe("hostile input", () => {
  it.each(parsers)("%s answers issues and never throws", (_name, parse) => {
    fc.assert(
      fc.property(hostile, (value) => {
        const result = parse(value);
        if (!result.ok) expect(result.issues.length).toBeGreaterThan(0);
        expect(Object.getOwnPropertyNames(Object.prototype)).not.toContain("polluted");
      }),
      { numRuns: 150 },
    );
    for (const value of [
      deeplyNested(5000),
      JSON.parse('{"__proto__":{"polluted":1},"constructor":{"prototype":{"polluted":1}}}'),
    ]) {
      expect(parse(value).ok).toBe(false);
    }
    expect(({} as Record<string, unknown>)["polluted"]).toBeUndefined();
  });
});
