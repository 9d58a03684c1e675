import { describe, expect, it } from "vitest";
import type { CockpitControl, CockpitControlId, CockpitIntent } from "./cockpit-types";
import { keyboardControl } from "./keyboard-control";

const intentOf = (id: CockpitControlId): CockpitIntent => ({ kind: `intent-${id}` }) as never;
const controls = (...entries: [CockpitControlId, boolean][]) =>
  entries.map(([id, enabled]) => ({ id, enabled, intent: intentOf(id) }));

describe("keyboardControl", () => {
  it.each([
    ["Space", controls(["resume", true]), "resume"],
    ["Space", controls(["resume", false]), null],
    ["Space", controls(["pause", true]), "pause"],
    ["Space", controls(["pause", false], ["resume", true]), "resume"],
    ["Space", controls(["resume", true], ["pause", true]), "resume"],
    ["Space", controls(["confirm-resume", true]), null],
    ["NumpadAdd", controls(["intensity-up", true]), "intensity-up"],
    ["Equal", controls(["intensity-up", true]), "intensity-up"],
    ["Equal", controls(["intensity-up", false]), null],
    ["Minus", controls(["intensity-down", true]), "intensity-down"],
    ["NumpadSubtract", controls(["intensity-down", true]), "intensity-down"],
    ["Minus", controls(["intensity-up", true]), null],
    ["Equal", controls(["intensity-down", true]), null],
    ["KeyP", controls(["pause", true]), null],
    ["Enter", controls(["end", true], ["start", true]), null],
    ["Escape", controls(["end", true]), null],
    ["space", controls(["pause", true]), null],
    ["toString", controls(["pause", true]), null],
    ["Space", [], null],
  ] as const)("%s over %j answers %s", (code, list, expected) => {
    expect(keyboardControl(code, list)).toEqual(expected === null ? null : intentOf(expected));
  });

  it.each(["ShiftLeft", "ControlLeft", "AltLeft", "MetaLeft", "ControlRight"])(
    "a modifier key alone (%s) triggers nothing",
    (code) => {
      const all = controls(
        ["pause", true],
        ["resume", true],
        ["intensity-up", true],
        ["intensity-down", true],
      );
      expect(keyboardControl(code, all)).toBeNull();
    },
  );

  it("answers the intent object of the control, not a copy", () => {
    const list: CockpitControl[] = [
      { id: "pause", enabled: true, intent: { kind: "manualPause" }, primary: false },
    ];
    expect(keyboardControl("Space", list)).toBe(list[0]!.intent);
  });
});
