// Sorts the controls into the dock's rows: a tuning row (intensity stepper and ERG switch), a
// secondary row of outlined actions, and the main row of back, main and forward.
import type { CockpitControl, CockpitControlId } from "./cockpit-types";

export interface DockRows {
  readonly tuning: {
    readonly down: CockpitControl | null;
    readonly up: CockpitControl | null;
    readonly erg: CockpitControl | null;
  } | null;
  readonly secondary: readonly CockpitControl[];
  readonly back: CockpitControl | null;
  readonly main: CockpitControl | null;
  readonly forward: CockpitControl | null;
}

const SECONDARY: ReadonlySet<CockpitControlId> = new Set([
  "end",
  "confirm-erg-on",
  "cancel-seek",
  "confirm-seek",
  "continue",
  "discard",
]);

function firstOf(
  controls: readonly CockpitControl[],
  ...ids: readonly CockpitControlId[]
): CockpitControl | null {
  return controls.find((item) => ids.includes(item.id)) ?? null;
}

export function arrangeDock(controls: readonly CockpitControl[]): DockRows {
  const secondary = Object.freeze(controls.filter((item) => SECONDARY.has(item.id)));
  const erg = firstOf(controls, "erg-off", "erg-on");
  const down = firstOf(controls, "intensity-down");
  const tuning =
    (erg === null && down === null) || secondary.length > 0
      ? null
      : Object.freeze({ down, up: firstOf(controls, "intensity-up"), erg });
  return Object.freeze({
    tuning,
    secondary,
    back: firstOf(controls, "rewind-interval"),
    main: firstOf(controls, "start", "pause", "resume", "confirm-resume", "save-ended-early"),
    forward: firstOf(controls, "skip-interval"),
  });
}
