// The ride console's keys: each code names the controls it may trigger; the first enabled
// control in list order wins.
import type { CockpitControl, CockpitControlId, CockpitIntent } from "./cockpit-types";

const CONTROLS_BY_CODE: Readonly<Record<string, readonly CockpitControlId[]>> = Object.freeze({
  Space: ["pause", "resume"],
  Equal: ["intensity-up"],
  NumpadAdd: ["intensity-up"],
  Minus: ["intensity-down"],
  NumpadSubtract: ["intensity-down"],
});

export function keyboardControl(
  code: string,
  controls: readonly Pick<CockpitControl, "id" | "enabled" | "intent">[],
): CockpitIntent | null {
  const ids = Object.hasOwn(CONTROLS_BY_CODE, code) ? CONTROLS_BY_CODE[code] : undefined;
  if (ids === undefined) return null;
  const hit = controls.find((control) => control.enabled && ids.includes(control.id));
  return hit ? hit.intent : null;
}
