// The shapes the catalog source works with: the built-in index, one downloadable session, a loaded
// version's detail, the catalog state screens see, and the operations of a catalog source.
import type {
  CatalogSnapshot,
  WorkoutCollection,
  WorkoutVersionPreview,
} from "../../domain/catalog/catalog-records";
import type { RideContent } from "../../domain/content/ride-content";
import type { ZoneFocus } from "../../domain/content/zones";

/** An interval mark as the catalog stores it; the source only hashes and passes it on. */
export interface IntervalMark {
  readonly name: string;
  readonly start: number;
  readonly end: number;
  readonly startTarget: readonly [number, number];
  readonly isFake: boolean;
  readonly testInterval: boolean;
}

export interface CatalogSession {
  readonly content: RideContent;
  readonly intervals: readonly IntervalMark[];
}

export interface CatalogPreview {
  readonly versionId: string;
  readonly preview: WorkoutVersionPreview;
  readonly zoneFocus: ZoneFocus;
  readonly isStarter: boolean;
  readonly bars?: readonly number[];
  readonly contentHash?: string;
  readonly intervalsHash?: string;
  readonly isGenerated?: true;
}

export interface CatalogIndex {
  readonly previews: readonly CatalogPreview[];
  readonly starterSessions: Readonly<Record<string, CatalogSession>>;
  readonly history: Readonly<Record<string, string>>;
  readonly collections: readonly WorkoutCollection[];
  readonly manifestSha256: string;
}

export type WorkoutDetail =
  | {
      readonly version: { readonly id: string };
      readonly preview: WorkoutVersionPreview;
      readonly zoneFocus: ZoneFocus;
      readonly content: RideContent;
      readonly intervals: readonly IntervalMark[];
    }
  | {
      readonly version: { readonly id: string };
      readonly preview: WorkoutVersionPreview;
      readonly zoneFocus: ZoneFocus;
      readonly content: RideContent;
      readonly isGenerated: true;
    };

/** What `getHistoricalVersion` answers: a listed version, or only the name of an earlier one. */
export type HistoricalVersion =
  WorkoutDetail | CatalogPreview | { readonly preview: { readonly name: string } };

export interface CatalogSource {
  readonly snapshot: CatalogSnapshot;
  readonly collections: readonly WorkoutCollection[];
  listPreviews(): readonly CatalogPreview[];
  localCandidates(): Promise<ReadonlySet<string>>;
  readLocal(versionId: string): Promise<WorkoutDetail | null>;
  getVersion(versionId: string): WorkoutDetail | null;
  getHistoricalVersion(versionId: string): HistoricalVersion | null;
  loadVersion(versionId: string): Promise<WorkoutDetail | null>;
}

/** The per-account store of downloaded sessions (session-cache.ts). */
export interface SessionCache {
  localIds(): Promise<ReadonlySet<string>>;
  readLocal(preview: CatalogPreview): Promise<WorkoutDetail | null>;
  get(versionId: string): WorkoutDetail | null;
  load(preview: CatalogPreview): Promise<WorkoutDetail>;
}

export type SessionCacheProvider = () => SessionCache | null;

export type CatalogState =
  | { readonly kind: "loading" }
  | { readonly kind: "ready"; readonly referenceOnly: false; readonly source: CatalogSource }
  | { readonly kind: "unavailable"; readonly reason: "invalid-bundle" };

export const CATALOG_SNAPSHOT_REVISION = 2;

export const CATALOG_ERRORS = Object.freeze({
  invalidIndex: "Invalid catalog index",
  invalidVersions: "Invalid catalog versions",
  invalidSnapshot: "Invalid catalog snapshot",
  invalidCollection: "Invalid catalog collection",
  invalidPreview: "Invalid catalog preview",
  invalidSession: "Invalid session",
  integrityMismatch: "Session integrity mismatch",
  riderRequired: "Signed-in rider required",
  riderChanged: "Rider changed",
  downloadTimedOut: "Catalog download timed out",
  versionUnavailable: "Catalog version unavailable",
});
