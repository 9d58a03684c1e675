// CATALOG BUNDLE FORMAT
//
// A bundle is a whole catalog in one self-checking JSON object; every key is required and no
// other key is allowed:
//
//   bundle          "velandro-catalog-bundle@1"
//   provenance      where the workouts came from and how they were chosen (below)
//   manifestSha256  canonical SHA-256 of the manifest (catalog-manifest.ts) of workouts and
//                   collections, so a changed preview, version or collection breaks the seal
//   workouts        catalog entries (catalog-entry.ts), one per workout version
//   collections     workout collections; one of them is the starter collection
//
// Provenance: sourceKind, sourceSha256 (of the source export), sourceExportedAt, sourceRowCount,
// selectionRule, toolVersion, referenceOnly, selectedCount (the number of entries) and excluded
// (source rows left out, each with its reason). Only the original catalog may be more than a
// reference: every other source kind must say referenceOnly true.
//
// Parsing checks the shape first; only a bundle whose shape parses is cross-checked, and every
// cross-check issue is answered at once (catalog-bundle-checks.ts).
import { arrayOf, literalUnion, objectOf, reRooted, type Parser } from "../validation/parsers";
import { err, type ValidationResult } from "../validation/result";
import { sha256HexParser } from "../validation/units";
import { catalogBundleIssues } from "./catalog-bundle-checks";
import { catalogEntryParser, type CatalogEntry } from "./catalog-entry";
import { catalogProvenanceParser, type CatalogProvenance } from "./catalog-provenance";
import { parseWorkoutCollection, type WorkoutCollection } from "./catalog-records";

export const CATALOG_BUNDLE_FORMAT = "velandro-catalog-bundle@1";
export interface CatalogBundle {
  readonly bundle: typeof CATALOG_BUNDLE_FORMAT;
  readonly provenance: CatalogProvenance;
  readonly manifestSha256: string;
  readonly workouts: readonly CatalogEntry[];
  readonly collections: readonly WorkoutCollection[];
}

const bundleShapeParser: Parser<CatalogBundle> = objectOf({
  bundle: literalUnion([CATALOG_BUNDLE_FORMAT], "format"),
  provenance: catalogProvenanceParser,
  manifestSha256: sha256HexParser,
  workouts: arrayOf(catalogEntryParser),
  collections: arrayOf(reRooted(parseWorkoutCollection)),
});

export function parseCatalogBundle(
  value: unknown,
  sha256Text: (text: string) => string,
): ValidationResult<CatalogBundle> {
  const shape = bundleShapeParser(value, "$");
  if (!shape.ok) return shape;
  const issues = catalogBundleIssues(shape.value, sha256Text);
  return issues.length > 0 ? err(issues) : shape;
}
