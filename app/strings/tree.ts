// Walking a dictionary by key path.

export type LeafKind = "text" | "list" | "function";

export type Tree = { readonly [key: string]: unknown };

export function isTree(value: unknown): value is Tree {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function leafKind(value: unknown): LeafKind | null {
  if (typeof value === "string") return "text";
  if (typeof value === "function") return "function";
  if (Array.isArray(value) && value.every((item) => typeof item === "string")) return "list";
  return null;
}

/** Every leaf of the tree as [key path, kind]; a value of another kind is reported as null. */
export function leafPaths(tree: object, prefix = ""): [string, LeafKind | null][] {
  const out: [string, LeafKind | null][] = [];
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (isTree(value)) out.push(...leafPaths(value, path));
    else out.push([path, leafKind(value)]);
  }
  return out;
}

/** The value at a key path, or undefined. Keys may contain "-", "<" or ">" but never ".". */
export function valueAt(tree: object, path: string): unknown {
  let node: unknown = tree;
  for (const key of path.split(".")) {
    if (!isTree(node) || !Object.hasOwn(node, key)) return undefined;
    node = node[key];
  }
  return node;
}
