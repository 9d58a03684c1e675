// The manifest of a catalog: what its hash covers. Unlike a content hash it takes in the version
// ids and content hashes, the previews and the collections, so any change to what a rider is
// shown changes it too.
import { toWireRideContent, type RideContent } from "../content/ride-content";
import { canonicalSha256 } from "../hashing/canonical-json";
import type { CatalogEntry } from "./catalog-entry";
import type {
  CatalogWorkout,
  WorkoutCollection,
  WorkoutVersion,
  WorkoutVersionPreview,
} from "./catalog-records";

export interface CatalogManifest {
  readonly workouts: readonly {
    readonly workout: CatalogWorkout;
    readonly version: WorkoutVersion;
    readonly preview: WorkoutVersionPreview;
    readonly zoneFocus: number;
    readonly content: RideContent;
  }[];
  readonly collections: readonly WorkoutCollection[];
}

/** Fresh plain values with exactly the manifest's fields, entries and collections in order. */
export function catalogManifestProjection(
  entries: readonly CatalogEntry[],
  collections: readonly WorkoutCollection[],
): CatalogManifest {
  return {
    workouts: entries.map(({ workout, version, preview, zoneFocus, content }) => ({
      workout: {
        id: workout.id,
        currentVersionId: workout.currentVersionId,
        availability: workout.availability,
      },
      version: {
        id: version.id,
        catalogWorkoutId: version.catalogWorkoutId,
        versionNumber: version.versionNumber,
        status: version.status,
      },
      preview: {
        name: preview.name,
        description: preview.description,
        contentLocale: preview.contentLocale,
        durationSeconds: preview.durationSeconds,
        plannedTss: preview.plannedTss,
        plannedIntensityFactor: preview.plannedIntensityFactor,
      },
      zoneFocus,
      // The wire copy of the content holds exactly the content fields of the manifest.
      content: toWireRideContent(content),
    })),
    collections: collections.map((c) => ({ id: c.id, title: c.title, items: [...c.items] })),
  };
}

export function catalogManifestSha256(
  entries: readonly CatalogEntry[],
  collections: readonly WorkoutCollection[],
  sha256Text: (text: string) => string,
): string {
  return canonicalSha256(catalogManifestProjection(entries, collections), sha256Text);
}
