// The seam through which the catalog sees the rider's generated workouts. Until the store of
// generated workouts is installed it answers "no generated workouts" (never "loading", which would
// keep the catalog loading for good).
import type { GeneratedWorkout } from "../../domain/content/generated-workout";

export interface StoredGeneratedWorkout extends GeneratedWorkout {
  /** When the rider hid it; hidden workouts are not listed but still name old rides. */
  readonly hiddenAt: string | null;
}

export type GeneratedWorkoutsSnapshot =
  | { readonly kind: "loading" }
  | { readonly kind: "ready"; readonly workouts: readonly StoredGeneratedWorkout[] };

export const NO_GENERATED_WORKOUTS: GeneratedWorkoutsSnapshot = Object.freeze({
  kind: "ready",
  workouts: Object.freeze([]),
});

export interface GeneratedWorkoutsProvider {
  snapshot(): GeneratedWorkoutsSnapshot;
  subscribe(listener: () => void): () => void;
}

const NONE: GeneratedWorkoutsProvider = Object.freeze({
  snapshot: () => NO_GENERATED_WORKOUTS,
  subscribe: () => () => undefined,
});

let provider: GeneratedWorkoutsProvider = NONE;

export function setGeneratedWorkoutsProvider(next: GeneratedWorkoutsProvider | null): void {
  provider = next ?? NONE;
}

export function currentGeneratedWorkouts(): GeneratedWorkoutsSnapshot {
  return provider.snapshot();
}

export function subscribeGeneratedWorkouts(listener: () => void): () => void {
  return provider.subscribe(listener);
}
