// The two interface dictionaries: the shared base with the desktop wording put in.
import { DESKTOP_OVERRIDES, type DesktopOverride } from "./desktop-overrides";
import { SHARED_EN, SHARED_ES_MX, type Dictionary } from "./shared-dictionaries";

export type { Dictionary } from "./shared-dictionaries";

export const INTERFACE_LOCALES = ["es-MX", "en"] as const;
export type InterfaceLocale = (typeof INTERFACE_LOCALES)[number];

export function isInterfaceLocale(value: unknown): value is InterfaceLocale {
  return value === "es-MX" || value === "en";
}

type Tree = { [key: string]: unknown };

function isTree(value: unknown): value is Tree {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A copy of the tree with each override's leaf replaced; an override naming no text leaf throws. */
export function withOverrides(
  base: Dictionary,
  overrides: readonly DesktopOverride[],
  locale: InterfaceLocale,
): Dictionary {
  const copy = structuredCloneTree(base as unknown as Tree);
  for (const override of overrides) {
    const keys = override.path.split(".");
    let node: Tree = copy;
    for (const key of keys.slice(0, -1)) {
      const next = node[key];
      if (!isTree(next)) throw new Error(`No dictionary group at ${override.path}`);
      node = next;
    }
    const last = keys[keys.length - 1]!;
    if (typeof node[last] !== "string") throw new Error(`No text leaf at ${override.path}`);
    node[last] = override[locale];
  }
  return copy as unknown as Dictionary;
}

// Functions and lists are kept by reference; only the groups are new objects.
function structuredCloneTree(tree: Tree): Tree {
  const out: Tree = {};
  for (const [key, value] of Object.entries(tree)) {
    out[key] = isTree(value) ? structuredCloneTree(value) : value;
  }
  return out;
}

export const STRINGS: Readonly<Record<InterfaceLocale, Dictionary>> = Object.freeze({
  "es-MX": withOverrides(SHARED_ES_MX, DESKTOP_OVERRIDES, "es-MX"),
  en: withOverrides(SHARED_EN, DESKTOP_OVERRIDES, "en"),
});
