// Where the workouts of a bundle came from and how they were chosen. Only the original catalog
// may be more than a reference: every other source kind must be marked reference-only.
import {
  arrayOf,
  boolean,
  integer,
  literalUnion,
  nonNegativeInteger,
  objectOf,
  string,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok } from "../validation/result";
import { sha256HexParser } from "../validation/units";

export const CATALOG_SOURCE_KINDS = Object.freeze([
  "original-tessel-catalog",
  "legacy-trainerroad-sample",
  "unverified-source",
] as const);
export const ORIGINAL_CATALOG_SOURCE = "original-tessel-catalog";
export const CATALOG_SELECTION_RULE = "starter-v1+strata-v1";
export const CATALOG_TOOL_VERSION = "1";
export const CATALOG_EXCLUSION_REASONS = Object.freeze([
  "parity",
  "unsafe-text",
  "invalid-content",
] as const);

export type CatalogSourceKind = (typeof CATALOG_SOURCE_KINDS)[number];
export type CatalogExclusionReason = (typeof CATALOG_EXCLUSION_REASONS)[number];

export interface CatalogExclusion {
  readonly sourceId: number;
  readonly reason: CatalogExclusionReason;
}

export interface CatalogProvenance {
  readonly sourceKind: CatalogSourceKind;
  readonly sourceSha256: string;
  readonly sourceExportedAt: string;
  readonly sourceRowCount: number;
  readonly selectionRule: typeof CATALOG_SELECTION_RULE;
  readonly toolVersion: typeof CATALOG_TOOL_VERSION;
  readonly referenceOnly: boolean;
  readonly selectedCount: number;
  readonly excluded: readonly CatalogExclusion[];
}

export const catalogProvenanceParser: Parser<CatalogProvenance> = objectOf({
  sourceKind: literalUnion(CATALOG_SOURCE_KINDS, "format"),
  sourceSha256: sha256HexParser,
  sourceExportedAt: string,
  sourceRowCount: nonNegativeInteger,
  selectionRule: literalUnion([CATALOG_SELECTION_RULE], "format"),
  toolVersion: literalUnion([CATALOG_TOOL_VERSION], "format"),
  referenceOnly: boolean,
  selectedCount: nonNegativeInteger,
  excluded: arrayOf(
    objectOf({
      sourceId: integer,
      reason: literalUnion(CATALOG_EXCLUSION_REASONS, "format"),
    }),
  ),
});
