// One workout version of a catalog with everything needed to list and ride it: the workout, the
// version, its preview, the zone it trains and its executable content.
import { parseRideContent, type RideContent } from "../content/ride-content";
import { zoneFocusParser, type ZoneFocus } from "../content/zones";
import { objectOf, reRooted, type Parser } from "../validation/parsers";
import {
  parseCatalogWorkout,
  parseWorkoutVersion,
  parseWorkoutVersionPreview,
  type CatalogWorkout,
  type WorkoutVersion,
  type WorkoutVersionPreview,
} from "./catalog-records";

export interface CatalogEntry {
  readonly workout: CatalogWorkout;
  readonly version: WorkoutVersion;
  readonly preview: WorkoutVersionPreview;
  readonly zoneFocus: ZoneFocus;
  readonly content: RideContent;
}

/** Each record is parsed from its own root, its issues reported under its field. */
export const catalogEntryParser: Parser<CatalogEntry> = objectOf({
  workout: reRooted(parseCatalogWorkout),
  version: reRooted(parseWorkoutVersion),
  preview: reRooted(parseWorkoutVersionPreview),
  zoneFocus: zoneFocusParser,
  content: reRooted(parseRideContent),
});

export function isCurrentVersion(entry: Pick<CatalogEntry, "workout" | "version">): boolean {
  return entry.workout.currentVersionId === entry.version.id;
}
