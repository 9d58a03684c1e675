import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { STRINGS } from "./strings";
import { valueAt } from "./tree";

const REPO = fileURLToPath(new URL("../..", import.meta.url));
const SOURCE_DIRS = ["app", "apps/desktop/web", "domain", "ftms", "fit"];
const GROUPS = Object.entries(STRINGS["es-MX"])
  .filter(([, value]) => typeof value === "object" && !Array.isArray(value))
  .map(([key]) => key);

function sourceFiles(dir: string): string[] {
  let entries: string[];
  try {
    entries = readdirSync(dir);
  } catch {
    return [];
  }
  return entries.flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "node_modules" ? [] : sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** Quoted literals that read as a key path of a dictionary group, e.g. "results.share". */
function citedKeyPaths(source: string): string[] {
  const pattern = new RegExp(`["'\`]((?:${GROUPS.join("|")})(?:\\.[A-Za-z0-9_<>=-]+)+)["'\`]`, "g");
  return [...source.matchAll(pattern)].map((match) => match[1]!);
}

describe("key paths cited by the code", () => {
  const cited = SOURCE_DIRS.flatMap((dir) => sourceFiles(join(REPO, dir))).flatMap((file) =>
    citedKeyPaths(readFileSync(file, "utf8")).map((path) => [relative(REPO, file), path] as const),
  );

  it("finds the cited paths (the desktop overrides cite sixteen)", () => {
    expect(cited.filter(([file]) => file.endsWith("desktop-overrides.ts"))).toHaveLength(16);
  });

  it.each(["es-MX", "en"] as const)("every cited path exists in %s", (locale) => {
    const missing = cited.filter(([, path]) => valueAt(STRINGS[locale], path) === undefined);
    expect(missing).toEqual([]);
  });

  it("recognises a cited path and ignores other dotted words", () => {
    expect(
      citedKeyPaths(`t("results.share"); x = 'bands.<=30'; y = "file.name"; z = "results"`),
    ).toEqual(["results.share", "bands.<=30"]);
  });
});
