import { describe, expect, it } from "vitest";
import type { Parser } from "../validation/parsers";
import { issue, type Issue } from "../validation/result";
import {
  catalogPublicationRefParser,
  catalogSnapshotParser,
  catalogWorkoutParser,
  toWireCatalogSnapshot,
  workoutCollectionParser,
  workoutVersionParser,
  workoutVersionPreviewParser,
} from "./catalog-records";
import { isCurrentVersion, type CatalogEntry } from "./catalog-entry";

const W = "0190a1b2-0000-7000-8000-00000000000a";
const W2 = "0190a1b2-0000-7000-8000-00000000000b";
const V = "0190a1b2-0000-7000-8000-0000000000a1";
const C = "0190a1b2-0000-7000-8000-0000000000c1";
const HASH = "ab".repeat(32);
const V7 = "expected a lowercase UUIDv7 string";

const workout = { id: W, currentVersionId: V, availability: "active" };
const version = { id: V, catalogWorkoutId: W, versionNumber: 1, status: "published" };
const preview = {
  name: "Base aeróbica",
  description: "",
  contentLocale: "es",
  durationSeconds: 3600,
  plannedTss: 50.5,
  plannedIntensityFactor: 0.7,
};
const collection = { id: C, title: "Fuerza", items: [W, W2] };
const snapshot = { revision: 2, manifestSha256: HASH, complete: true };

type Case = [string, Parser<unknown>, unknown, Issue[]];

describe("catalog records", () => {
  const cases: Case[] = [
    ["a workout", catalogWorkoutParser, workout, []],
    [
      "a workout with no current version",
      catalogWorkoutParser,
      { ...workout, currentVersionId: null },
      [],
    ],
    [
      "a workout of another availability",
      catalogWorkoutParser,
      { ...workout, availability: "archived" },
      [issue("$.availability", "unknown-status", "expected one of: active, retired")],
    ],
    [
      "a workout whose id is not a UUIDv7",
      catalogWorkoutParser,
      { ...workout, id: "0190a1b2-0000-4000-8000-00000000000a" },
      [issue("$.id", "format", V7)],
    ],
    [
      "a workout without availability and with an extra key",
      catalogWorkoutParser,
      { id: W, currentVersionId: V, extra: 1 },
      [
        issue("$.availability", "missing", "required value is missing"),
        issue("$.extra", "unexpected-key", "unexpected key"),
      ],
    ],
    ["a version in review", workoutVersionParser, { ...version, status: "in_review" }, []],
    [
      "a version of another status",
      workoutVersionParser,
      { ...version, status: "live" },
      [issue("$.status", "unknown-status", "expected one of: draft, in_review, published")],
    ],
    [
      "a version number 0",
      workoutVersionParser,
      { ...version, versionNumber: 0 },
      [issue("$.versionNumber", "range", "expected a positive integer")],
    ],
    [
      "a version of a bad workout id",
      workoutVersionParser,
      { ...version, catalogWorkoutId: W.toUpperCase() },
      [issue("$.catalogWorkoutId", "format", V7)],
    ],
    ["a preview with an empty description", workoutVersionPreviewParser, preview, []],
    [
      "a preview in English",
      workoutVersionPreviewParser,
      { ...preview, contentLocale: "en" },
      [issue("$.contentLocale", "format", "expected one of: es")],
    ],
    [
      "a preview without a name",
      workoutVersionPreviewParser,
      { ...preview, name: "" },
      [issue("$.name", "format", "expected a non-empty string")],
    ],
    [
      "a preview with negative figures",
      workoutVersionPreviewParser,
      { ...preview, durationSeconds: -1, plannedTss: -0.5, plannedIntensityFactor: "0.7" },
      [
        issue("$.durationSeconds", "range", "expected a non-negative integer"),
        issue("$.plannedTss", "range", "expected a non-negative number"),
        issue("$.plannedIntensityFactor", "type", "expected a number"),
      ],
    ],
    ["a collection", workoutCollectionParser, collection, []],
    ["an empty collection", workoutCollectionParser, { ...collection, items: [] }, []],
    [
      "a collection listing a workout twice, refused at the repeat",
      workoutCollectionParser,
      { ...collection, items: [W, W2, W, W] },
      [
        issue("$.items[2]", "format", "duplicate catalog workout in collection"),
        issue("$.items[3]", "format", "duplicate catalog workout in collection"),
      ],
    ],
    [
      "a collection without a title and a bad item",
      workoutCollectionParser,
      { ...collection, title: "", items: [W, "x"] },
      [
        issue("$.title", "format", "expected a non-empty string"),
        issue("$.items[1]", "format", V7),
      ],
    ],
    ["a complete snapshot", catalogSnapshotParser, snapshot, []],
    ...[false, "true", 1, null].map<Case>((complete) => [
      `a snapshot with complete ${JSON.stringify(complete)}`,
      catalogSnapshotParser,
      { ...snapshot, complete },
      [issue("$.complete", "type", "expected literal true")],
    ]),
    [
      "a snapshot of revision 0 and an upper-case hash",
      catalogSnapshotParser,
      { ...snapshot, revision: 0, manifestSha256: HASH.toUpperCase() },
      [
        issue("$.revision", "range", "expected a positive integer"),
        issue("$.manifestSha256", "format", "expected 64 lowercase hex characters"),
      ],
    ],
    ["a publication reference", catalogPublicationRefParser, { revision: 3 }, []],
    [
      "a publication reference of a fractional revision",
      catalogPublicationRefParser,
      { revision: 1.5 },
      [issue("$.revision", "type", "expected an integer")],
    ],
  ];

  it.each(cases)("%s", (_name, parser, value, issues) => {
    const parsed = parser(value, "$");
    expect(parsed.ok ? [] : parsed.issues).toEqual(issues);
    if (parsed.ok) {
      expect(parsed.value).toEqual(value);
      expect(Object.isFrozen(parsed.value)).toBe(true);
    }
  });

  it("writes a snapshot with its keys in the fixed order", () => {
    const wire = toWireCatalogSnapshot({ complete: true, manifestSha256: HASH, revision: 4 });
    expect(JSON.stringify(wire)).toBe(`{"revision":4,"manifestSha256":"${HASH}","complete":true}`);
  });

  it.each([
    [V, true],
    [null, false],
    ["0190a1b2-0000-7000-8000-0000000000a2", false],
  ])("an entry whose workout names %s as current is current: %s", (currentVersionId, current) => {
    const entry: Pick<CatalogEntry, "workout" | "version"> = {
      workout: { id: W, currentVersionId, availability: "active" },
      version: { id: V, catalogWorkoutId: W, versionNumber: 1, status: "published" },
    };
    expect(isCurrentVersion(entry)).toBe(current);
  });
});
