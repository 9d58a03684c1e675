// Records of the workout catalog: workouts with numbered versions, a version's preview, the
// collections that group workouts, and the snapshot and publication references of a catalog.
import {
  catalogWorkoutIdParser,
  workoutCollectionIdParser,
  workoutVersionIdParser,
} from "../validation/identifiers";
import {
  arrayOf,
  atRoot,
  indexPath,
  literalUnion,
  nonEmptyString,
  nullableOf,
  objectOf,
  positiveInteger,
  refined,
  string,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok, type Issue } from "../validation/result";
import {
  catalogRevisionParser,
  intensityFactorParser,
  secondsParser,
  sha256HexParser,
  tssParser,
} from "../validation/units";

export const WORKOUT_VERSION_STATUSES = Object.freeze(["draft", "in_review", "published"] as const);
export const CATALOG_AVAILABILITIES = Object.freeze(["active", "retired"] as const);
export const CATALOG_CONTENT_LOCALES = Object.freeze(["es"] as const);

export type WorkoutVersionStatus = (typeof WORKOUT_VERSION_STATUSES)[number];
export type CatalogAvailability = (typeof CATALOG_AVAILABILITIES)[number];
export type CatalogContentLocale = (typeof CATALOG_CONTENT_LOCALES)[number];

export const STARTER_COLLECTION_ID = "28770bf9-a804-7f49-947f-98a49d7e18c5";
export const STARTER_COLLECTION_TITLE = "Velandro Starter";

export interface CatalogWorkout {
  readonly id: string;
  readonly currentVersionId: string | null;
  readonly availability: CatalogAvailability;
}

export const catalogWorkoutParser: Parser<CatalogWorkout> = objectOf({
  id: catalogWorkoutIdParser,
  currentVersionId: nullableOf(workoutVersionIdParser),
  availability: literalUnion(CATALOG_AVAILABILITIES, "unknown-status"),
});
export const parseCatalogWorkout = atRoot(catalogWorkoutParser);

export interface WorkoutVersion {
  readonly id: string;
  readonly catalogWorkoutId: string;
  readonly versionNumber: number;
  readonly status: WorkoutVersionStatus;
}

export const workoutVersionParser: Parser<WorkoutVersion> = objectOf({
  id: workoutVersionIdParser,
  catalogWorkoutId: catalogWorkoutIdParser,
  versionNumber: positiveInteger,
  status: literalUnion(WORKOUT_VERSION_STATUSES, "unknown-status"),
});
export const parseWorkoutVersion = atRoot(workoutVersionParser);

export interface WorkoutVersionPreview {
  readonly name: string;
  readonly description: string;
  readonly contentLocale: CatalogContentLocale;
  readonly durationSeconds: number;
  readonly plannedTss: number;
  readonly plannedIntensityFactor: number;
}

export const workoutVersionPreviewParser: Parser<WorkoutVersionPreview> = objectOf({
  name: nonEmptyString,
  description: string,
  contentLocale: literalUnion(CATALOG_CONTENT_LOCALES, "format"),
  durationSeconds: secondsParser,
  plannedTss: tssParser,
  plannedIntensityFactor: intensityFactorParser,
});
export const parseWorkoutVersionPreview = atRoot(workoutVersionPreviewParser);

export interface WorkoutCollection {
  readonly id: string;
  readonly title: string;
  readonly items: readonly string[];
}

/** Each item that repeats an earlier one is refused where it stands. */
function repeatedItems(items: readonly string[], path: string): Issue[] {
  const seen = new Set<string>();
  const issues: Issue[] = [];
  items.forEach((item, index) => {
    if (seen.has(item)) {
      issues.push(
        issue(indexPath(path, index), "format", "duplicate catalog workout in collection"),
      );
    }
    seen.add(item);
  });
  return issues;
}

export const workoutCollectionParser: Parser<WorkoutCollection> = objectOf({
  id: workoutCollectionIdParser,
  title: nonEmptyString,
  items: refined(arrayOf(catalogWorkoutIdParser), repeatedItems),
});
export const parseWorkoutCollection = atRoot(workoutCollectionParser);

export interface CatalogSnapshot {
  readonly revision: number;
  readonly manifestSha256: string;
  readonly complete: true;
}

const literalTrue: Parser<true> = (value, path) =>
  value === true ? ok(true) : err([issue(path, "type", "expected literal true")]);

export const catalogSnapshotParser: Parser<CatalogSnapshot> = objectOf({
  revision: catalogRevisionParser,
  manifestSha256: sha256HexParser,
  complete: literalTrue,
});
export const parseCatalogSnapshot = atRoot(catalogSnapshotParser);

export function toWireCatalogSnapshot(snapshot: CatalogSnapshot): CatalogSnapshot {
  return {
    revision: snapshot.revision,
    manifestSha256: snapshot.manifestSha256,
    complete: snapshot.complete,
  };
}

export interface CatalogPublicationRef {
  readonly revision: number;
}

export const catalogPublicationRefParser: Parser<CatalogPublicationRef> = objectOf({
  revision: catalogRevisionParser,
});
export const parseCatalogPublicationRef = atRoot(catalogPublicationRefParser);
