import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { contentOf } from "../content/fixtures";
import { computeContentHash } from "../content/ride-content";
import { sha256Text } from "../hashing/sha256";
import { issue, type Issue } from "../validation/result";
import { parseCatalogBundle } from "./catalog-bundle";
import type { CatalogEntry } from "./catalog-entry";
import { catalogManifestProjection, catalogManifestSha256 } from "./catalog-manifest";
import { STARTER_COLLECTION_ID, type WorkoutCollection } from "./catalog-records";

const W_A = "0190a1b2-0000-7000-8000-00000000000a";
const W_B = "0190a1b2-0000-7000-8000-00000000000b";
const W_MISSING = "0190a1b2-0000-7000-8000-00000000000f";
const V_A1 = "0190a1b2-0000-7000-8000-0000000000a1";
const V_A2 = "0190a1b2-0000-7000-8000-0000000000a2";
const V_B1 = "0190a1b2-0000-7000-8000-0000000000b1";
const C_OTHER = "0190a1b2-0000-7000-8000-0000000000c2";

// Fixtures are plain JSON, changed freely to break one rule at a time.
type Json = Record<string, any>;

function entry(workoutId: string, versionId: string, versionNumber: number, current: string) {
  return {
    workout: { id: workoutId, currentVersionId: current, availability: "active" },
    version: { id: versionId, catalogWorkoutId: workoutId, versionNumber, status: "published" },
    preview: {
      name: `Sesión ${versionId.slice(-2)}`,
      description: "Rodaje suave",
      contentLocale: "es",
      durationSeconds: 600,
      plannedTss: 8.5,
      plannedIntensityFactor: 0.55,
    },
    zoneFocus: 2,
    content: contentOf([[600, 55, 55]], { workoutVersionId: versionId }) as Json,
  };
}

/** A valid bundle: workout A in versions 1 and 2 (2 current), workout B in version 1. */
function validBundle(): Json {
  return seal({
    bundle: "velandro-catalog-bundle@1",
    provenance: {
      sourceKind: "original-tessel-catalog",
      sourceSha256: "cd".repeat(32),
      sourceExportedAt: "2026-01-01T00:00:00Z",
      sourceRowCount: 10,
      selectionRule: "starter-v1+strata-v1",
      toolVersion: "1",
      referenceOnly: false,
      selectedCount: 3,
      excluded: [{ sourceId: 7, reason: "unsafe-text" }],
    },
    manifestSha256: "",
    workouts: [entry(W_A, V_A1, 1, V_A2), entry(W_A, V_A2, 2, V_A2), entry(W_B, V_B1, 1, V_B1)],
    collections: [
      { id: STARTER_COLLECTION_ID, title: "Velandro Starter", items: [W_A, W_B] },
      { id: C_OTHER, title: "Umbral", items: [W_B] },
    ],
  });
}

/** Recomputes the manifest hash, so that only the change under test is refused. */
function seal(bundle: Json): Json {
  bundle.manifestSha256 = catalogManifestSha256(
    bundle.workouts as CatalogEntry[],
    bundle.collections as WorkoutCollection[],
    sha256Text,
  );
  return bundle;
}

function changed(change: (b: Json) => void, { reseal = true } = {}): Json {
  const bundle = validBundle();
  change(bundle);
  return reseal ? seal(bundle) : bundle;
}

const issuesOf = (value: unknown): readonly Issue[] => {
  const parsed = parseCatalogBundle(value, sha256Text);
  return parsed.ok ? [] : parsed.issues;
};

const ownership = (path: string, message: string) => issue(path, "ownership", message);

describe("parseCatalogBundle: shape", () => {
  it("answers a valid bundle as parsed", () => {
    const bundle = validBundle();
    const parsed = parseCatalogBundle(bundle, sha256Text);
    expect(parsed).toEqual({ ok: true, value: bundle });
  });

  it.each<[string, unknown, Issue[]]>([
    ["a list", [], [issue("$", "type", "expected an object")]],
    [
      "another bundle format",
      changed((b) => (b.bundle = "velandro-catalog-bundle@2")),
      [issue("$.bundle", "format", "expected one of: velandro-catalog-bundle@1")],
    ],
    [
      "an extra key and a missing one",
      changed((b) => ((b.extra = 1), delete b.collections), { reseal: false }),
      [
        issue("$.collections", "missing", "required value is missing"),
        issue("$.extra", "unexpected-key", "unexpected key"),
      ],
    ],
    [
      "a preview without a name, under its entry",
      changed((b) => (b.workouts[1].preview.name = "")),
      [issue("$.workouts[1].preview.name", "format", "expected a non-empty string")],
    ],
    [
      "content issues, under their entry",
      changed((b) => (b.workouts[0].content.segments[0].startTick = 5)),
      [
        issue(
          "$.workouts[0].content.segments[0].startTick",
          "range",
          "expected contiguous start tick 0",
        ),
      ],
    ],
    [
      "a zone focus of 8",
      changed((b) => (b.workouts[2].zoneFocus = 8)),
      [issue("$.workouts[2].zoneFocus", "range", "expected a zone focus from 1 to 7")],
    ],
    [
      "a workout status, under its entry",
      changed((b) => (b.workouts[2].version.status = "gone")),
      [
        issue(
          "$.workouts[2].version.status",
          "unknown-status",
          "expected one of: draft, in_review, published",
        ),
      ],
    ],
    [
      "another source kind",
      changed((b) => (b.provenance.sourceKind = "original")),
      [
        issue(
          "$.provenance.sourceKind",
          "format",
          "expected one of: original-tessel-catalog, legacy-trainerroad-sample, unverified-source",
        ),
      ],
    ],
    [
      "provenance values outside their lists",
      changed((b) => {
        b.provenance.selectionRule = "starter-v2";
        b.provenance.toolVersion = 1;
        b.provenance.referenceOnly = "false";
        b.provenance.excluded = [{ sourceId: 1.5, reason: "other" }];
      }),
      [
        issue("$.provenance.selectionRule", "format", "expected one of: starter-v1+strata-v1"),
        issue("$.provenance.toolVersion", "type", "expected a string"),
        issue("$.provenance.referenceOnly", "type", "expected a boolean"),
        issue("$.provenance.excluded[0].sourceId", "type", "expected an integer"),
        issue(
          "$.provenance.excluded[0].reason",
          "format",
          "expected one of: parity, unsafe-text, invalid-content",
        ),
      ],
    ],
    [
      "a collection listing a workout twice",
      changed((b) => (b.collections[1].items = [W_B, W_B])),
      [issue("$.collections[1].items[1]", "format", "duplicate catalog workout in collection")],
    ],
    [
      "a bad shape, whose cross-checks are not run",
      changed((b) => ((b.workouts[0].zoneFocus = 0), (b.provenance.selectedCount = 9)), {
        reseal: false,
      }),
      [issue("$.workouts[0].zoneFocus", "range", "expected a zone focus from 1 to 7")],
    ],
  ])("refuses %s", (_name, value, issues) => {
    expect(issuesOf(value)).toEqual(issues);
  });
});

describe("parseCatalogBundle: cross-checks", () => {
  it.each<[string, (b: Json) => void, Issue[]]>([
    [
      "a version id of an earlier entry",
      (b) => {
        b.workouts[2] = entry(W_B, V_A1, 1, V_A1);
      },
      [ownership("$.workouts[2].version.id", "duplicate version id")],
    ],
    [
      "a version of another workout",
      (b) => (b.workouts[2].version.catalogWorkoutId = W_A),
      [
        ownership(
          "$.workouts[2].version.catalogWorkoutId",
          "version belongs to a different workout",
        ),
      ],
    ],
    [
      "content of another version",
      (b) => (b.workouts[2].content = contentOf([[600, 55, 55]], { workoutVersionId: V_A2 })),
      [
        ownership(
          "$.workouts[2].content.workoutVersionId",
          "content belongs to a different version",
        ),
      ],
    ],
    [
      "content that does not match its hash",
      (b) => (b.workouts[2].content.segments[0].endFtpPercent = 60),
      [ownership("$.workouts[2].content.contentHash", "content hash does not match content")],
    ],
    [
      "a version number repeated in one workout",
      (b) => {
        b.workouts[0].version.versionNumber = 2;
        // The first of the two is the newest on a tie.
        for (const e of b.workouts.slice(0, 2)) e.workout.currentVersionId = V_A1;
      },
      [ownership("$.workouts[1].version.versionNumber", "duplicate version number")],
    ],
    [
      "a current version that is not the newest, at every entry of the workout",
      (b) => {
        for (const e of b.workouts.slice(0, 2)) e.workout.currentVersionId = V_A1;
      },
      [
        ownership(
          "$.workouts[0].workout.currentVersionId",
          "current version is not the newest version of the workout",
        ),
        ownership(
          "$.workouts[1].workout.currentVersionId",
          "current version is not the newest version of the workout",
        ),
      ],
    ],
    [
      "entries of one workout that disagree on its availability",
      (b) => (b.workouts[0].workout.availability = "retired"),
      [
        ownership(
          "$.workouts[0].workout.availability",
          "entries of one workout disagree on its availability",
        ),
      ],
    ],
    [
      "a collection naming a workout not in the bundle",
      (b) => (b.collections[1].items = [W_B, W_MISSING]),
      [ownership("$.collections[1].items[1]", "collection references a missing workout")],
    ],
    [
      "a sample source that is not reference-only",
      (b) => (b.provenance.sourceKind = "legacy-trainerroad-sample"),
      [ownership("$.provenance.referenceOnly", "non-original sources must be reference-only")],
    ],
    [
      "a selected count other than the entries",
      (b) => (b.provenance.selectedCount = 2),
      [issue("$.provenance.selectedCount", "range", "selected count does not match workouts")],
    ],
    [
      "no starter collection",
      (b) =>
        (b.collections[0] = { id: C_OTHER.replace("c2", "c3"), title: "Inicio", items: [W_A] }),
      [ownership("$.collections", "Starter collection is missing")],
    ],
  ])("refuses %s", (_name, change, issues) => {
    expect(issuesOf(changed(change))).toEqual(issues);
  });

  it.each<[string, (b: Json) => void]>([
    [
      "an unverified source that is reference-only",
      (b) => {
        b.provenance.sourceKind = "unverified-source";
        b.provenance.referenceOnly = true;
      },
    ],
    ["an original source that is reference-only", (b) => (b.provenance.referenceOnly = true)],
    [
      "a starter collection known by its title",
      (b) => (b.collections[0].id = C_OTHER.replace("c2", "c3")),
    ],
    ["a starter collection known by its id", (b) => (b.collections[0].title = "Primeros pasos")],
    ["a newest version listed first", (b) => b.workouts.reverse()],
    [
      "no workouts and empty collections",
      (b) => {
        b.workouts = [];
        b.provenance.selectedCount = 0;
        for (const c of b.collections) c.items = [];
      },
    ],
  ])("accepts %s", (_name, change) => {
    expect(issuesOf(changed(change))).toEqual([]);
  });

  it("refuses a manifest hash that does not cover the workouts and collections", () => {
    const renamed = changed((b) => (b.collections[1].title = "Umbral II"), { reseal: false });
    expect(issuesOf(renamed)).toEqual([
      ownership("$.manifestSha256", "manifest hash does not match workouts and collections"),
    ]);
  });

  it("reports every check that fails, in the order of the checks", () => {
    const broken = changed(
      (b) => {
        b.workouts[2].version.catalogWorkoutId = W_A;
        b.workouts[0].workout.availability = "retired";
        b.collections[1].items = [W_MISSING];
        b.provenance.sourceKind = "unverified-source";
        b.provenance.selectedCount = 4;
        b.collections[0].title = "Inicio";
        b.collections[0].id = C_OTHER.replace("c2", "c3");
      },
      { reseal: false },
    );
    expect(issuesOf(broken).map((i) => i.path)).toEqual([
      "$.workouts[2].version.catalogWorkoutId",
      "$.workouts[0].workout.availability",
      "$.collections[1].items[0]",
      "$.provenance.referenceOnly",
      "$.provenance.selectedCount",
      "$.collections",
      "$.manifestSha256",
    ]);
  });
});

describe("the catalog manifest", () => {
  const HASH = "ab".repeat(32);
  const base = {
    workout: { id: W_A, currentVersionId: V_A1, availability: "active" },
    version: { id: V_A1, catalogWorkoutId: W_A, versionNumber: 1, status: "published" },
    preview: {
      name: "Base",
      description: "",
      contentLocale: "es",
      durationSeconds: 60,
      plannedTss: 1.5,
      plannedIntensityFactor: 0.5,
    },
    zoneFocus: 1,
    content: {
      workoutVersionId: V_A1,
      contentSchemaVersion: 1,
      segments: [{ startTick: 0, durationSeconds: 60, startFtpPercent: 50, endFtpPercent: 50 }],
      contentHash: HASH,
    },
    // Not part of the manifest: a projection leaves it out.
    isGenerated: false,
  };
  const starter = { id: STARTER_COLLECTION_ID, title: "Velandro Starter", items: [W_A] };
  const collectionText = `{"id":"${STARTER_COLLECTION_ID}","items":["${W_A}"],"title":"Velandro Starter"}`;
  // Canonical order: every object's keys sorted, so the optional parts sit around "segments".
  const entryText = (beforeSegments = "", afterSegments = "") =>
    `{"content":{"contentHash":"${HASH}","contentSchemaVersion":1,${beforeSegments}` +
    `"segments":[{"durationSeconds":60,"endFtpPercent":50,"startFtpPercent":50,"startTick":0}],` +
    `${afterSegments}"workoutVersionId":"${V_A1}"},` +
    `"preview":{"contentLocale":"es","description":"","durationSeconds":60,"name":"Base",` +
    `"plannedIntensityFactor":0.5,"plannedTss":1.5},` +
    `"version":{"catalogWorkoutId":"${W_A}","id":"${V_A1}","status":"published","versionNumber":1},` +
    `"workout":{"availability":"active","currentVersionId":"${V_A1}","id":"${W_A}"},"zoneFocus":1}`;

  it.each([
    ["without cues or protocol", base, entryText()],
    [
      "with a cue and an assessment protocol",
      {
        ...base,
        content: {
          ...base.content,
          timedInstructions: [{ tickSeconds: 0, text: "Sube" }],
          ftpAssessmentProtocol: {
            protocolVersion: 1,
            scoredIntervalStartTick: 0,
            scoredIntervalEndTick: 60,
            rule: "ramp_75_best_rolling_60s",
          },
        },
      },
      entryText(
        `"ftpAssessmentProtocol":{"protocolVersion":1,"rule":"ramp_75_best_rolling_60s",` +
          `"scoredIntervalEndTick":60,"scoredIntervalStartTick":0},`,
        `"timedInstructions":[{"text":"Sube","tickSeconds":0}],`,
      ),
    ],
  ])("hashes a one-entry catalog %s as its canonical text written by hand", (_n, e, text) => {
    const canonical = `{"collections":[${collectionText}],"workouts":[${text}]}`;
    const expected = createHash("sha256").update(canonical).digest("hex");
    expect(catalogManifestSha256([e as unknown as CatalogEntry], [starter], sha256Text)).toBe(
      expected,
    );
  });

  it("changes with a preview name but leaves the content hash alone; a cue changes both", () => {
    const bundle = validBundle();
    const manifestOf = (b: Json) =>
      catalogManifestSha256(
        b.workouts as CatalogEntry[],
        b.collections as WorkoutCollection[],
        sha256Text,
      );
    const contentHashOf = (b: Json) => computeContentHash(b.workouts[0].content, sha256Text);
    const renamed = changed((b) => (b.workouts[0].preview.name = "Otra sesión"));
    expect(manifestOf(renamed)).not.toBe(manifestOf(bundle));
    expect(contentHashOf(renamed)).toBe(contentHashOf(bundle));
    const cued = validBundle();
    cued.workouts[0].content.timedInstructions = [{ tickSeconds: 10, text: "Cadencia alta" }];
    const recued = validBundle();
    recued.workouts[0].content.timedInstructions = [{ tickSeconds: 10, text: "Cadencia baja" }];
    expect(manifestOf(cued)).not.toBe(manifestOf(recued));
    expect(contentHashOf(cued)).not.toBe(contentHashOf(recued));
  });

  it("projects fresh values that share nothing with the entries", () => {
    const bundle = validBundle();
    const projection = catalogManifestProjection(
      bundle.workouts as CatalogEntry[],
      bundle.collections,
    );
    expect(projection.workouts[0]!.content.segments).not.toBe(bundle.workouts[0].content.segments);
    expect(projection.collections[0]!.items).not.toBe(bundle.collections[0].items);
    expect(projection.collections[0]).toEqual(bundle.collections[0]);
  });
});
