import { describe, expect, it } from "vitest";
import { contentOf } from "../../domain/content/fixtures";
import type { CatalogState } from "./catalog-types";
import { composeCatalogSource, composeCatalogState, generatedWorkoutDetail } from "./compose";
import type { StoredGeneratedWorkout } from "./generated-workouts";
import { indexedSource } from "./indexed-source";
import { sortPreviews } from "./search";
import { OTHER_IDS, smallCatalog, STARTER_ID } from "./test-fixtures";

const catalog = smallCatalog();
const base = indexedSource(catalog.index, () => null);

function generated(
  id: string,
  name: string,
  hiddenAt: string | null = null,
): StoredGeneratedWorkout {
  const content = contentOf([[1200, 70, 70]], { workoutVersionId: id });
  return {
    id,
    name,
    description: `Generado: ${name}`,
    durationSeconds: 1200,
    plannedTss: 16.3,
    plannedIntensityFactor: 0.7,
    zoneFocus: 2,
    content,
    hiddenAt,
  };
}

const older = generated("01960000-0000-7000-8000-000000000001", "Mío de ayer");
const newer = generated("01960000-0000-7000-8000-000000000002", "Mío de hoy");
const hidden = generated(
  "01960000-0000-7000-8000-000000000003",
  "Mío oculto",
  "2026-01-02T10:00:00.000Z",
);

describe("composeCatalogSource", () => {
  const source = composeCatalogSource(base, [older, hidden, newer]);

  it("lists visible generated workouts first, in their document order", () => {
    const listed = source.listPreviews();
    expect(listed.slice(0, 2).map((p) => [p.versionId, p.isGenerated, p.isStarter])).toEqual([
      [older.id, true, false],
      [newer.id, true, false],
    ]);
    expect(listed.slice(2)).toEqual(base.listPreviews());
    expect(listed.some((p) => p.versionId === hidden.id)).toBe(false);
  });

  it("answers a hidden workout as null but still names it", async () => {
    expect(source.getVersion(hidden.id)).toBeNull();
    expect(await source.loadVersion(hidden.id)).toBeNull();
    expect(source.getHistoricalVersion(hidden.id)?.preview.name).toBe("Mío oculto");
  });

  it("answers a visible workout with its detail, built once per id", async () => {
    const detail = source.getVersion(newer.id);
    expect(detail).toEqual({
      version: { id: newer.id },
      preview: {
        name: "Mío de hoy",
        description: "Generado: Mío de hoy",
        contentLocale: "es",
        durationSeconds: 1200,
        plannedTss: 16.3,
        plannedIntensityFactor: 0.7,
      },
      zoneFocus: 2,
      content: newer.content,
      isGenerated: true,
    });
    expect(await source.loadVersion(newer.id)).toBe(detail);
    expect(generatedWorkoutDetail(newer)).toBe(detail);
  });

  it("passes other ids, the snapshot and the collections to the catalog source", async () => {
    expect(source.getVersion(STARTER_ID)).toBe(base.getVersion(STARTER_ID));
    expect(await source.loadVersion(STARTER_ID)).toBe(base.getVersion(STARTER_ID));
    await expect(source.loadVersion(OTHER_IDS[0]!)).rejects.toThrow("Signed-in rider required");
    expect(source.getHistoricalVersion(OTHER_IDS[0]!)).toBe(
      base.getHistoricalVersion(OTHER_IDS[0]!),
    );
    expect(source.snapshot).toBe(base.snapshot);
    expect(source.collections).toBe(base.collections);
  });

  it("sorts two generated workouts first in recommended order, the newer first", () => {
    const order = sortPreviews(source.listPreviews(), "recommended").map((p) => p.versionId);
    expect(order.slice(0, 3)).toEqual([newer.id, older.id, STARTER_ID]);
  });
});

describe("composeCatalogState", () => {
  const ready: CatalogState = { kind: "ready", referenceOnly: false, source: base };
  const workouts = [older, newer];

  const passing: [string, CatalogState][] = [
    ["loading", { kind: "loading" }],
    ["unavailable", { kind: "unavailable", reason: "invalid-bundle" }],
  ];
  it.each(passing)("passes a %s state unchanged", (_, state) => {
    expect(composeCatalogState(state, { kind: "loading" })).toBe(state);
    expect(composeCatalogState(state, { kind: "ready", workouts })).toBe(state);
  });

  it("is loading while the generated workouts are", () => {
    expect(composeCatalogState(ready, { kind: "loading" })).toEqual({ kind: "loading" });
  });

  it("passes the ready state unchanged without generated workouts", () => {
    expect(composeCatalogState(ready, { kind: "ready", workouts: [] })).toBe(ready);
  });

  it("reuses the composed state while the base state and the list are the same objects", () => {
    const first = composeCatalogState(ready, { kind: "ready", workouts });
    expect(first.kind === "ready" && first.source.listPreviews()[0]!.versionId).toBe(older.id);
    expect(composeCatalogState(ready, { kind: "ready", workouts })).toBe(first);
    expect(composeCatalogState(ready, { kind: "ready", workouts: [...workouts] })).not.toBe(first);
  });
});
