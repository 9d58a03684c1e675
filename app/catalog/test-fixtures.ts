// Small catalogs for tests: sessions built from compact segment lists, their previews with the
// hashes that make them verify, and an index holding a starter and a few others.
import {
  STARTER_COLLECTION_ID,
  STARTER_COLLECTION_TITLE,
} from "../../domain/catalog/catalog-records";
import { contentOf, type SegmentTuple } from "../../domain/content/fixtures";
import type { ZoneFocus } from "../../domain/content/zones";
import { canonicalSha256 } from "../../domain/hashing/canonical-json";
import { sha256Text } from "../../domain/hashing/sha256";
import type { CatalogIndex, CatalogPreview, CatalogSession } from "./catalog-types";

export const STARTER_ID = "01940000-0000-7000-8000-000000000001";
export const OTHER_IDS = Array.from(
  { length: 14 },
  (_, i) => `01940000-0000-7000-8000-${String(100 + i).padStart(12, "0")}`,
);
export const HISTORY_ID = "01930000-0000-7000-8000-000000000009";
export const MANIFEST = "ab".repeat(32);

const TUPLES: readonly SegmentTuple[] = [
  [300, 45, 65],
  [600, 95, 95],
  [300, 60, 40],
];

export function sessionOf(
  versionId: string,
  tuples: readonly SegmentTuple[] = TUPLES,
): CatalogSession {
  const content = contentOf(tuples, { workoutVersionId: versionId });
  const total = content.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
  return {
    content,
    intervals: [
      {
        name: "Calentamiento",
        start: 0,
        end: 300,
        startTarget: [45, 65],
        isFake: false,
        testInterval: false,
      },
      {
        name: "Bloque",
        start: 300,
        end: total,
        startTarget: [95, 95],
        isFake: false,
        testInterval: false,
      },
    ],
  };
}

export function previewOf(
  session: CatalogSession,
  options: { isStarter?: boolean; name?: string; description?: string; zoneFocus?: ZoneFocus } = {},
): CatalogPreview {
  const total = session.content.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
  return {
    versionId: session.content.workoutVersionId,
    preview: {
      name: options.name ?? `Umbral ${session.content.workoutVersionId.slice(-3)}`,
      description: options.description ?? "Bloque de umbral",
      contentLocale: "es",
      durationSeconds: total,
      plannedTss: 40,
      plannedIntensityFactor: 0.8,
    },
    zoneFocus: options.zoneFocus ?? 4,
    isStarter: options.isStarter ?? false,
    bars: [50, 95, 95, 50],
    contentHash: session.content.contentHash,
    intervalsHash: canonicalSha256(session.intervals, sha256Text),
  };
}

export interface SmallCatalog {
  readonly index: CatalogIndex;
  readonly starter: CatalogPreview;
  readonly others: readonly CatalogPreview[];
  readonly sessions: ReadonlyMap<string, CatalogSession>;
}

export function smallCatalog(): SmallCatalog {
  const starterSession = sessionOf(STARTER_ID);
  const starter = previewOf(starterSession, { isStarter: true, name: "Primeros pasos" });
  const sessions = new Map<string, CatalogSession>([[STARTER_ID, starterSession]]);
  const others = OTHER_IDS.map((id) => {
    const session = sessionOf(id);
    sessions.set(id, session);
    return previewOf(session);
  });
  return {
    index: {
      previews: [starter, ...others],
      starterSessions: { [STARTER_ID]: starterSession },
      history: { [HISTORY_ID]: "Umbral de antes" },
      collections: [
        { id: STARTER_COLLECTION_ID, title: STARTER_COLLECTION_TITLE, items: [OTHER_IDS[0]!] },
      ],
      manifestSha256: MANIFEST,
    },
    starter,
    others,
    sessions,
  };
}
