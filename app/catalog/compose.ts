// The catalog as screens see it: the rider's visible generated workouts listed before the catalog's
// own previews, each answered from its own content, every other id passed to the catalog source.
import type { CatalogPreview, CatalogSource, CatalogState, WorkoutDetail } from "./catalog-types";
import type { GeneratedWorkoutsSnapshot, StoredGeneratedWorkout } from "./generated-workouts";

const details = new Map<string, WorkoutDetail>();

export function generatedWorkoutDetail(workout: StoredGeneratedWorkout): WorkoutDetail {
  let detail = details.get(workout.id);
  if (detail === undefined) {
    detail = Object.freeze({
      version: { id: workout.id },
      preview: {
        name: workout.name,
        description: workout.description,
        contentLocale: "es",
        durationSeconds: workout.durationSeconds,
        plannedTss: workout.plannedTss,
        plannedIntensityFactor: workout.plannedIntensityFactor,
      },
      zoneFocus: workout.zoneFocus,
      content: workout.content,
      isGenerated: true,
    } as const);
    details.set(workout.id, detail);
  }
  return detail;
}

export function composeCatalogSource(
  source: CatalogSource,
  workouts: readonly StoredGeneratedWorkout[],
): CatalogSource {
  const generated = new Map(workouts.map((workout) => [workout.id, workout]));
  const visible = workouts.filter((workout) => workout.hiddenAt === null);
  let listed: readonly CatalogPreview[] | null = null;
  const visibleDetail = (workout: StoredGeneratedWorkout) =>
    workout.hiddenAt === null ? generatedWorkoutDetail(workout) : null;

  return Object.freeze({
    snapshot: source.snapshot,
    collections: source.collections,
    listPreviews() {
      listed ??= Object.freeze([
        ...visible.map((workout): CatalogPreview => {
          const detail = generatedWorkoutDetail(workout);
          return {
            versionId: workout.id,
            preview: detail.preview,
            zoneFocus: detail.zoneFocus,
            isStarter: false,
            isGenerated: true,
          };
        }),
        ...source.listPreviews(),
      ]);
      return listed;
    },
    localCandidates: () => source.localCandidates(),
    readLocal: (versionId: string) => source.readLocal(versionId),
    getVersion(versionId: string) {
      const workout = generated.get(versionId);
      return workout !== undefined ? visibleDetail(workout) : source.getVersion(versionId);
    },
    getHistoricalVersion(versionId: string) {
      const workout = generated.get(versionId);
      return workout !== undefined
        ? generatedWorkoutDetail(workout)
        : source.getHistoricalVersion(versionId);
    },
    async loadVersion(versionId: string) {
      const workout = generated.get(versionId);
      if (workout !== undefined) return visibleDetail(workout);
      return source.getVersion(versionId) ?? (await source.loadVersion(versionId)) ?? null;
    },
  });
}

const LOADING: CatalogState = Object.freeze({ kind: "loading" });
const composed = new WeakMap<
  CatalogState,
  { workouts: readonly StoredGeneratedWorkout[]; state: CatalogState }
>();

export function composeCatalogState(
  state: CatalogState,
  generated: GeneratedWorkoutsSnapshot,
): CatalogState {
  if (state.kind !== "ready") return state;
  if (generated.kind === "loading") return LOADING;
  if (generated.workouts.length === 0) return state;
  const last = composed.get(state);
  if (last !== undefined && last.workouts === generated.workouts) return last.state;
  const next: CatalogState = Object.freeze({
    kind: "ready",
    referenceOnly: false,
    source: composeCatalogSource(state.source, generated.workouts),
  });
  composed.set(state, { workouts: generated.workouts, state: next });
  return next;
}
