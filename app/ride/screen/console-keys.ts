// Which key presses the wide console turns into ride intents. Everything here reads only the
// event's own fields, so the rules can be checked without a page.
import { keyboardControl, type CockpitControl, type CockpitIntent } from "../cockpit";

export interface ConsoleKeyTarget {
  /** An input, text area, select or content-editable element. */
  readonly editable: boolean;
  /** Inside a button, a button-role element or a link. */
  readonly pressable: boolean;
}

export interface ConsoleKeyPress {
  readonly code: string;
  readonly repeat: boolean;
  readonly isComposing: boolean;
  readonly defaultPrevented: boolean;
  readonly metaKey: boolean;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
  readonly target: ConsoleKeyTarget;
}

export function consoleKeyIntent(
  press: ConsoleKeyPress,
  controls: readonly CockpitControl[],
  dialogShown: boolean,
): CockpitIntent | null {
  if (press.repeat || press.isComposing || press.defaultPrevented) return null;
  if (press.metaKey || press.ctrlKey || press.altKey) return null;
  if (press.target.editable || dialogShown) return null;
  // A focused button already answers Space with its own click.
  if (press.code === "Space" && press.target.pressable) return null;
  return keyboardControl(press.code, controls);
}

export function keyTargetOf(target: EventTarget | null): ConsoleKeyTarget {
  if (!(target instanceof Element)) return { editable: false, pressable: false };
  const editable =
    target.closest("input, textarea, select") !== null ||
    (target instanceof HTMLElement && target.isContentEditable);
  const pressable = target.closest('button, [role="button"], a') !== null;
  return { editable, pressable };
}

export function dialogIsShown(root: ParentNode): boolean {
  return root.querySelector('dialog[open], [role="dialog"], [aria-modal="true"]') !== null;
}
