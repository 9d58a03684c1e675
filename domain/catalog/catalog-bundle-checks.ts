// The cross-checks of a bundle whose shape parsed, in their fixed order: each entry on its own,
// the entries of each workout together, the collections, the provenance, the starter collection
// and finally the manifest hash. Every issue is reported, not only the first.
import { verifyContentHash } from "../content/ride-content";
import { indexPath, keyPath } from "../validation/parsers";
import { issue, type Issue } from "../validation/result";
import type { CatalogBundle } from "./catalog-bundle";
import type { CatalogEntry } from "./catalog-entry";
import { catalogManifestSha256 } from "./catalog-manifest";
import { ORIGINAL_CATALOG_SOURCE } from "./catalog-provenance";
import { STARTER_COLLECTION_ID, STARTER_COLLECTION_TITLE } from "./catalog-records";

type Sha256Text = (text: string) => string;

const entryPath = (index: number, ...keys: string[]) =>
  keys.reduce(keyPath, indexPath("$.workouts", index));

const ownership = (path: string, message: string) => issue(path, "ownership", message);

/** Each entry owns its version and its content, and the content is sealed by its hash. */
function entryIssues(entries: readonly CatalogEntry[], sha256Text: Sha256Text): Issue[] {
  const issues: Issue[] = [];
  const versionIds = new Set<string>();
  entries.forEach(({ workout, version, content }, i) => {
    if (versionIds.has(version.id)) {
      issues.push(ownership(entryPath(i, "version", "id"), "duplicate version id"));
    }
    versionIds.add(version.id);
    if (version.catalogWorkoutId !== workout.id) {
      issues.push(
        ownership(
          entryPath(i, "version", "catalogWorkoutId"),
          "version belongs to a different workout",
        ),
      );
    }
    if (content.workoutVersionId !== version.id) {
      issues.push(
        ownership(
          entryPath(i, "content", "workoutVersionId"),
          "content belongs to a different version",
        ),
      );
    }
    if (!verifyContentHash(content, sha256Text).ok) {
      issues.push(
        ownership(entryPath(i, "content", "contentHash"), "content hash does not match content"),
      );
    }
  });
  return issues;
}

/** Entry indices per workout id, workouts in order of first appearance. */
function groupByWorkout(entries: readonly CatalogEntry[]): number[][] {
  const groups = new Map<string, number[]>();
  entries.forEach((entry, index) => {
    const group = groups.get(entry.workout.id);
    if (group) group.push(index);
    else groups.set(entry.workout.id, [index]);
  });
  return [...groups.values()];
}

/** The entries of one workout agree with its newest version (the first one on a tie). */
function workoutIssues(entries: readonly CatalogEntry[]): Issue[] {
  const issues: Issue[] = [];
  for (const group of groupByWorkout(entries)) {
    const newest = group.reduce((best, i) =>
      entries[i]!.version.versionNumber > entries[best]!.version.versionNumber ? i : best,
    );
    const newestEntry = entries[newest]!;
    const numbers = new Set<number>();
    for (const i of group) {
      const { workout, version } = entries[i]!;
      if (numbers.has(version.versionNumber)) {
        issues.push(
          ownership(entryPath(i, "version", "versionNumber"), "duplicate version number"),
        );
      }
      numbers.add(version.versionNumber);
      if (workout.currentVersionId !== newestEntry.version.id) {
        issues.push(
          ownership(
            entryPath(i, "workout", "currentVersionId"),
            "current version is not the newest version of the workout",
          ),
        );
      }
      if (workout.availability !== newestEntry.workout.availability) {
        issues.push(
          ownership(
            entryPath(i, "workout", "availability"),
            "entries of one workout disagree on its availability",
          ),
        );
      }
    }
  }
  return issues;
}

function collectionIssues(bundle: CatalogBundle): Issue[] {
  const workoutIds = new Set(bundle.workouts.map((entry) => entry.workout.id));
  const issues: Issue[] = [];
  bundle.collections.forEach((collection, c) => {
    collection.items.forEach((item, k) => {
      if (!workoutIds.has(item)) {
        issues.push(
          ownership(
            indexPath(keyPath(indexPath("$.collections", c), "items"), k),
            "collection references a missing workout",
          ),
        );
      }
    });
  });
  return issues;
}

function provenanceIssues(bundle: CatalogBundle): Issue[] {
  const { provenance } = bundle;
  const issues: Issue[] = [];
  if (provenance.sourceKind !== ORIGINAL_CATALOG_SOURCE && !provenance.referenceOnly) {
    issues.push(
      ownership("$.provenance.referenceOnly", "non-original sources must be reference-only"),
    );
  }
  if (provenance.selectedCount !== bundle.workouts.length) {
    issues.push(
      issue("$.provenance.selectedCount", "range", "selected count does not match workouts"),
    );
  }
  return issues;
}

function starterIssues(bundle: CatalogBundle): Issue[] {
  const present = bundle.collections.some(
    (c) => c.id === STARTER_COLLECTION_ID || c.title === STARTER_COLLECTION_TITLE,
  );
  return present ? [] : [ownership("$.collections", "Starter collection is missing")];
}

function manifestIssues(bundle: CatalogBundle, sha256Text: Sha256Text): Issue[] {
  const computed = catalogManifestSha256(bundle.workouts, bundle.collections, sha256Text);
  return computed === bundle.manifestSha256
    ? []
    : [ownership("$.manifestSha256", "manifest hash does not match workouts and collections")];
}

export function catalogBundleIssues(bundle: CatalogBundle, sha256Text: Sha256Text): Issue[] {
  return [
    ...entryIssues(bundle.workouts, sha256Text),
    ...workoutIssues(bundle.workouts),
    ...collectionIssues(bundle),
    ...provenanceIssues(bundle),
    ...starterIssues(bundle),
    ...manifestIssues(bundle, sha256Text),
  ];
}
