// The catalog source over the built-in index. Building it checks the whole index, so a source that
// exists is one whose previews all parse and whose starter sessions all verify; starters answer from
// the index, every other version from the current account's session cache.
import {
  parseCatalogSnapshot,
  parseWorkoutCollection,
  parseWorkoutVersionPreview,
  type WorkoutCollection,
} from "../../domain/catalog/catalog-records";
import { zoneFocusParser } from "../../domain/content/zones";
import { sha256Text } from "../../domain/hashing/sha256";
import { parseWorkoutVersionId } from "../../domain/validation/identifiers";
import {
  CATALOG_ERRORS,
  CATALOG_SNAPSHOT_REVISION,
  type CatalogPreview,
  type CatalogSource,
  type SessionCacheProvider,
  type WorkoutDetail,
} from "./catalog-types";
import { verifiedDetail } from "./verified-detail";
import { isRecord } from "./is-record";

export const MAX_PREVIEW_BARS = 32;

const validBars = (bars: unknown): bars is number[] =>
  Array.isArray(bars) &&
  bars.length >= 1 &&
  bars.length <= MAX_PREVIEW_BARS &&
  bars.every((bar) => typeof bar === "number" && Number.isFinite(bar));

function checkedPreview(value: unknown): CatalogPreview {
  if (
    !isRecord(value) ||
    !validBars(value.bars) ||
    typeof value.isStarter !== "boolean" ||
    typeof value.contentHash !== "string" ||
    typeof value.intervalsHash !== "string"
  ) {
    throw new Error(CATALOG_ERRORS.invalidPreview);
  }
  const versionId = parseWorkoutVersionId(value.versionId);
  const preview = parseWorkoutVersionPreview(value.preview);
  const zoneFocus = zoneFocusParser(value.zoneFocus, "$.zoneFocus");
  if (!versionId.ok || !preview.ok || !zoneFocus.ok) throw new Error(CATALOG_ERRORS.invalidPreview);
  return {
    versionId: versionId.value,
    preview: preview.value,
    zoneFocus: zoneFocus.value,
    isStarter: value.isStarter,
    bars: value.bars,
    contentHash: value.contentHash,
    intervalsHash: value.intervalsHash,
  };
}

export function indexedSource(
  index: unknown,
  cacheProvider: SessionCacheProvider,
  sha256: (text: string) => string = sha256Text,
): CatalogSource {
  if (!isRecord(index) || !Array.isArray(index.collections) || !Array.isArray(index.previews)) {
    throw new Error(CATALOG_ERRORS.invalidIndex);
  }
  const { starterSessions, history } = index;
  if (!isRecord(starterSessions) || !isRecord(history)) {
    throw new Error(CATALOG_ERRORS.invalidVersions);
  }
  const snapshot = parseCatalogSnapshot({
    revision: CATALOG_SNAPSHOT_REVISION,
    complete: true,
    manifestSha256: index.manifestSha256,
  });
  if (!snapshot.ok) throw new Error(CATALOG_ERRORS.invalidSnapshot);
  const collections: WorkoutCollection[] = index.collections.map((value: unknown) => {
    const parsed = parseWorkoutCollection(value);
    if (!parsed.ok) throw new Error(CATALOG_ERRORS.invalidCollection);
    return parsed.value;
  });
  const previews: CatalogPreview[] = index.previews.map(checkedPreview);
  const byId = new Map<string, CatalogPreview>();
  for (const preview of previews)
    if (!byId.has(preview.versionId)) byId.set(preview.versionId, preview);
  const starters = new Map<string, WorkoutDetail>();
  for (const preview of byId.values()) {
    if (!preview.isStarter) continue;
    const session = Object.hasOwn(starterSessions, preview.versionId)
      ? starterSessions[preview.versionId]
      : undefined;
    starters.set(preview.versionId, verifiedDetail(preview, session, sha256));
  }
  Object.freeze(previews);
  Object.freeze(collections);

  return Object.freeze({
    snapshot: snapshot.value,
    collections,
    listPreviews: () => previews,
    localCandidates: async () => (await cacheProvider()?.localIds()) ?? new Set<string>(),
    async readLocal(versionId: string) {
      const preview = byId.get(versionId);
      if (preview === undefined) return null;
      const starter = starters.get(versionId);
      if (starter !== undefined) return starter;
      return (await cacheProvider()?.readLocal(preview)) ?? null;
    },
    getVersion(versionId: string) {
      if (!byId.has(versionId)) return null;
      return starters.get(versionId) ?? cacheProvider()?.get(versionId) ?? null;
    },
    getHistoricalVersion(versionId: string) {
      const preview = byId.get(versionId);
      if (preview !== undefined) return preview;
      const name = Object.hasOwn(history, versionId) ? history[versionId] : undefined;
      return typeof name === "string" ? { preview: { name } } : null;
    },
    async loadVersion(versionId: string) {
      const preview = byId.get(versionId);
      if (preview === undefined) return null;
      const starter = starters.get(versionId);
      if (starter !== undefined) return starter;
      const cache = cacheProvider();
      if (cache === null) throw new Error(CATALOG_ERRORS.riderRequired);
      return cache.load(preview);
    },
  });
}
