// The two interface dictionaries: the shared base with the desktop wording put in.
import { DESKTOP_OVERRIDES, type DesktopOverride } from "./desktop-overrides";
import { SHARED_EN, SHARED_ES_MX, type Dictionary } from "./shared-dictionaries";
import { isTree } from "./tree";

export type { Dictionary } from "./shared-dictionaries";

export const INTERFACE_LOCALES = ["es-MX", "en"] as const;
export type InterfaceLocale = (typeof INTERFACE_LOCALES)[number];

export function isInterfaceLocale(value: unknown): value is InterfaceLocale {
  return value === "es-MX" || value === "en";
}

type MutableTree = { [key: string]: unknown };

/** A copy of the tree with each override's leaf replaced; an override naming no text leaf throws. */
export function withOverrides(
  base: Dictionary,
  overrides: readonly DesktopOverride[],
  locale: InterfaceLocale,
): Dictionary {
  const copy = copyGroups(base as unknown as MutableTree);
  for (const override of overrides) {
    const keys = override.path.split(".");
    let node: MutableTree = copy;
    for (const key of keys.slice(0, -1)) {
      const next = node[key];
      if (!isTree(next)) throw new Error(`No dictionary group at ${override.path}`);
      node = next as MutableTree;
    }
    const last = keys[keys.length - 1]!;
    if (typeof node[last] !== "string") throw new Error(`No text leaf at ${override.path}`);
    node[last] = override[locale];
  }
  return copy as unknown as Dictionary;
}

// Functions and lists are kept by reference; only the groups are new objects.
function copyGroups(tree: MutableTree): MutableTree {
  const out: MutableTree = {};
  for (const [key, value] of Object.entries(tree)) {
    out[key] = isTree(value) ? copyGroups(value as MutableTree) : value;
  }
  return out;
}

export const STRINGS: Readonly<Record<InterfaceLocale, Dictionary>> = Object.freeze({
  "es-MX": withOverrides(SHARED_ES_MX, DESKTOP_OVERRIDES, "es-MX"),
  en: withOverrides(SHARED_EN, DESKTOP_OVERRIDES, "en"),
});
