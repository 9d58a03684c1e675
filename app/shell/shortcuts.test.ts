import { describe, expect, it } from "vitest";
import { shortcutHref, shortcutPrefix, type ShortcutKeyEvent } from "./shortcuts";

const FIELD = { field: true } as unknown as EventTarget;
const BODY = { field: false } as unknown as EventTarget;

function key(overrides: Partial<ShortcutKeyEvent>): ShortcutKeyEvent {
  return {
    defaultPrevented: false,
    isComposing: false,
    altKey: false,
    shiftKey: false,
    ctrlKey: false,
    metaKey: false,
    repeat: false,
    code: "Digit3",
    target: BODY,
    ...overrides,
  };
}

describe("tab shortcuts", () => {
  it.each<[string, "windows" | "macos", Partial<ShortcutKeyEvent>, boolean, string | null]>([
    ["Ctrl+1 on windows", "windows", { ctrlKey: true, code: "Digit1" }, false, "/"],
    ["Ctrl+2 on windows", "windows", { ctrlKey: true, code: "Digit2" }, false, "/library"],
    ["Ctrl+3 on windows", "windows", { ctrlKey: true }, false, "/ride"],
    ["Ctrl+4 on windows", "windows", { ctrlKey: true, code: "Digit4" }, false, "/history"],
    ["Ctrl+5 on windows", "windows", { ctrlKey: true, code: "Digit5" }, false, "/settings"],
    ["Command+3 on macos", "macos", { metaKey: true }, false, "/ride"],
    ["Ctrl+3 on macos", "macos", { ctrlKey: true }, false, null],
    ["Command+3 on windows", "windows", { metaKey: true }, false, null],
    ["a bare 3", "windows", {}, false, null],
    ["Ctrl+Shift+3", "windows", { ctrlKey: true, shiftKey: true }, false, null],
    ["Alt+Ctrl+3", "windows", { ctrlKey: true, altKey: true }, false, null],
    ["Ctrl+Numpad3", "windows", { ctrlKey: true, code: "Numpad3" }, false, null],
    ["Ctrl+6", "windows", { ctrlKey: true, code: "Digit6" }, false, null],
    ["Ctrl+0", "windows", { ctrlKey: true, code: "Digit0" }, false, null],
    ["a held Ctrl+3 repeating", "windows", { ctrlKey: true, repeat: true }, false, null],
    ["Ctrl+3 while composing", "windows", { ctrlKey: true, isComposing: true }, false, null],
    ["Ctrl+3 already handled", "windows", { ctrlKey: true, defaultPrevented: true }, false, null],
    [
      "Ctrl+2 in a text field",
      "windows",
      { ctrlKey: true, code: "Digit2", target: FIELD },
      false,
      null,
    ],
    ["Ctrl+2 while a dialog is shown", "windows", { ctrlKey: true, code: "Digit2" }, true, null],
  ])("%s opens %s", (_name, platform, overrides, dialog, href) => {
    const context = {
      platform,
      editable: (target: EventTarget | null) =>
        (target as { field?: boolean } | null)?.field === true,
      dialogOpen: () => dialog,
    };
    expect(shortcutHref(key(overrides), context)).toBe(href);
  });

  it.each([
    ["windows", "Ctrl+"],
    ["macos", "⌘"],
  ] as const)("the hint prefix on %s is %s", (platform, prefix) => {
    expect(shortcutPrefix(platform)).toBe(prefix);
  });
});
