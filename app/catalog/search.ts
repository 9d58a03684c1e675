// Library search and ordering: texts folded once per preview (accents dropped, Spanish lower case,
// white space collapsed), duration bands by rounded minutes, and names compared by a Spanish
// collator that ignores case and accents.
import type { CatalogPreview } from "./catalog-types";

export type DurationBand = "<=30" | "31-60" | "61-90" | ">90";
export const DURATION_BANDS: readonly DurationBand[] = Object.freeze([
  "<=30",
  "31-60",
  "61-90",
  ">90",
]);

export type SortMode = "recommended" | "name" | "duration" | "tss";

export interface PreviewFilter {
  readonly query?: string;
  readonly zoneFocus?: number | null;
  readonly band?: DurationBand | null;
  readonly starterOnly?: boolean;
  readonly mineOnly?: boolean;
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;
const WHITE_SPACE = /\s+/g;

export function normalizeForSearch(text: string): string {
  return text
    .normalize("NFD")
    .replace(COMBINING_MARKS, "")
    .toLocaleLowerCase("es")
    .replace(WHITE_SPACE, " ")
    .trim();
}

export function durationBand(seconds: number): DurationBand {
  const minutes = Math.round(seconds / 60);
  if (minutes <= 30) return "<=30";
  if (minutes <= 60) return "31-60";
  if (minutes <= 90) return "61-90";
  return ">90";
}

const searchTexts = new WeakMap<CatalogPreview, string>();

function searchTextOf(preview: CatalogPreview): string {
  let text = searchTexts.get(preview);
  if (text === undefined) {
    text = normalizeForSearch(`${preview.preview.name} ${preview.preview.description}`);
    searchTexts.set(preview, text);
  }
  return text;
}

export function filterPreviews(
  previews: readonly CatalogPreview[],
  filter: PreviewFilter,
): CatalogPreview[] {
  const query = normalizeForSearch(filter.query ?? "");
  const zone = filter.zoneFocus ?? null;
  const band = filter.band ?? null;
  return previews.filter(
    (preview) =>
      (query === "" || searchTextOf(preview).includes(query)) &&
      (zone === null || preview.zoneFocus === zone) &&
      (band === null || durationBand(preview.preview.durationSeconds) === band) &&
      (filter.starterOnly !== true || preview.isStarter) &&
      (filter.mineOnly !== true || preview.isGenerated === true),
  );
}

const collator = new Intl.Collator("es", { sensitivity: "base" });

const plainOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function byName(a: CatalogPreview, b: CatalogPreview): number {
  return collator.compare(a.preview.name, b.preview.name) || plainOrder(a.versionId, b.versionId);
}

const isGenerated = (preview: CatalogPreview) => preview.isGenerated === true;

function recommended(a: CatalogPreview, b: CatalogPreview): number {
  if (isGenerated(a) && isGenerated(b)) return plainOrder(b.versionId, a.versionId);
  if (isGenerated(a) !== isGenerated(b)) return isGenerated(a) ? -1 : 1;
  if (a.isStarter !== b.isStarter) return a.isStarter ? -1 : 1;
  return a.preview.durationSeconds - b.preview.durationSeconds || byName(a, b);
}

const ORDERS: Readonly<Record<string, (a: CatalogPreview, b: CatalogPreview) => number>> = {
  name: byName,
  duration: (a, b) => a.preview.durationSeconds - b.preview.durationSeconds || byName(a, b),
  tss: (a, b) => a.preview.plannedTss - b.preview.plannedTss || byName(a, b),
};

/** A new list; any mode other than the three named ones is the recommended order. */
export function sortPreviews(previews: readonly CatalogPreview[], mode: string): CatalogPreview[] {
  return [...previews].sort(Object.hasOwn(ORDERS, mode) ? ORDERS[mode] : recommended);
}
