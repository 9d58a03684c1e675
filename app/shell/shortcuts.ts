// The tab shortcuts: the platform's modifier with a digit of the number row opens that tab.
import type { ClientPlatform } from "../../apps/desktop/web/client-platform";
import { tabBarEntries } from "./tab-entries";

export interface ShortcutKeyEvent {
  readonly defaultPrevented: boolean;
  readonly isComposing: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly repeat: boolean;
  readonly code: string;
  readonly target: EventTarget | null;
}

export interface ShortcutContext {
  readonly platform: ClientPlatform;
  readonly editable: (target: EventTarget | null) => boolean;
  /** Whether the document shows a modal or a dialog. */
  readonly dialogOpen: () => boolean;
}

const DIGIT = /^Digit([1-5])$/;

/** The href a key-down opens, or null when the shortcut does not apply to it. */
export function shortcutHref(event: ShortcutKeyEvent, context: ShortcutContext): string | null {
  if (event.defaultPrevented || event.isComposing || event.altKey || event.shiftKey) return null;
  if (event.repeat) return null;
  const modifier = context.platform === "macos" ? event.metaKey : event.ctrlKey;
  if (!modifier) return null;
  const digit = DIGIT.exec(event.code);
  if (!digit) return null;
  if (context.editable(event.target) || context.dialogOpen()) return null;
  return tabBarEntries(false)[Number(digit[1]) - 1]!.href;
}

/** The shortcut's prefix as the tab items' hints show it. */
export function shortcutPrefix(platform: ClientPlatform): string {
  return platform === "macos" ? "⌘" : "Ctrl+";
}
