import { describe, expect, it } from "vitest";
import type { CatalogPreview } from "./catalog-types";
import { durationBand, filterPreviews, normalizeForSearch, sortPreviews } from "./search";

function entry(
  versionId: string,
  name: string,
  options: Partial<{
    description: string;
    durationSeconds: number;
    plannedTss: number;
    zoneFocus: CatalogPreview["zoneFocus"];
    isStarter: boolean;
    isGenerated: true;
  }> = {},
): CatalogPreview {
  return {
    versionId,
    preview: {
      name,
      description: options.description ?? "",
      contentLocale: "es",
      durationSeconds: options.durationSeconds ?? 3600,
      plannedTss: options.plannedTss ?? 50,
      plannedIntensityFactor: 0.7,
    },
    zoneFocus: options.zoneFocus ?? 2,
    isStarter: options.isStarter ?? false,
    ...(options.isGenerated && { isGenerated: true }),
  };
}

describe("normalizeForSearch", () => {
  const cases: [string, string][] = [
    ["ÁRBOL", "arbol"],
    ["Montaña", "montana"],
    ["PEÑA Cabarga", "pena cabarga"],
    ["  tempo \t\n  firme  ", "tempo firme"],
    ["Pingüino", "pinguino"],
    ["VO2 MÁX", "vo2 max"],
    ["İ", "i"],
    ["", ""],
  ];
  it.each(cases)("folds %j to %j", (text, folded) => {
    expect(normalizeForSearch(text)).toBe(folded);
  });
});

describe("durationBand", () => {
  const cases: [number, string][] = [
    [0, "<=30"],
    [1770, "<=30"],
    [1800, "<=30"],
    [1829, "<=30"],
    [1830, "31-60"],
    [3629, "31-60"],
    [3630, "61-90"],
    [5429, "61-90"],
    [5430, ">90"],
    [21_600, ">90"],
  ];
  it.each(cases)("puts %i s in %s", (seconds, band) => {
    expect(durationBand(seconds)).toBe(band);
  });
});

describe("filterPreviews", () => {
  const previews = [
    entry("a", "ASCENSIÓN a la PEÑA", {
      description: "Umbral en subida",
      zoneFocus: 4,
      durationSeconds: 1770,
    }),
    entry("b", "Tempo   firme", { description: "Bloques largos", zoneFocus: 3, isStarter: true }),
    entry("c", "Mi rodaje", {
      description: "Generado para mí",
      isGenerated: true,
      durationSeconds: 5430,
    }),
  ];
  const ids = (filter: Parameters<typeof filterPreviews>[1]) =>
    filterPreviews(previews, filter).map((p) => p.versionId);

  const cases: [string, Parameters<typeof filterPreviews>[1], string[]][] = [
    ["an empty query", { query: "" }, ["a", "b", "c"]],
    ["a query of white space", { query: "   " }, ["a", "b", "c"]],
    ["lower case without accents", { query: "ascension a la pena" }, ["a"]],
    ["accents and capitals in the query", { query: "PEÑA" }, ["a"]],
    ["words split by several spaces", { query: "tempo    firme" }, ["b"]],
    ["words across name and description", { query: "firme bloques" }, ["b"]],
    ["a word of the description only", { query: "SUBIDA" }, ["a"]],
    ["no match", { query: "sprint" }, []],
    ["a zone", { zoneFocus: 3 }, ["b"]],
    ["a band", { band: "<=30" }, ["a"]],
    ["the longest band", { band: ">90" }, ["c"]],
    ["starters only", { starterOnly: true }, ["b"]],
    ["mine only", { mineOnly: true }, ["c"]],
    ["a query with a zone that excludes it", { query: "peña", zoneFocus: 3 }, []],
  ];
  it.each(cases)("passes %s", (_, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });
});

describe("sortPreviews", () => {
  const previews = [
    entry("01900000-0000-7000-8000-000000000005", "zona", {
      durationSeconds: 1200,
      plannedTss: 20,
    }),
    entry("01900000-0000-7000-8000-000000000004", "Ñandú", {
      durationSeconds: 3600,
      plannedTss: 60,
    }),
    entry("01900000-0000-7000-8000-000000000003", "nube", {
      durationSeconds: 3600,
      plannedTss: 10,
    }),
    entry("01900000-0000-7000-8000-000000000002", "Árbol", {
      durationSeconds: 2400,
      plannedTss: 60,
      isStarter: true,
    }),
    entry("01900000-0000-7000-8000-000000000001", "arbol", {
      durationSeconds: 1800,
      plannedTss: 30,
      isStarter: true,
    }),
    entry("01900000-0000-7000-8000-000000000009", "Mío viejo", {
      isGenerated: true,
      durationSeconds: 600,
    }),
    entry("01900000-0000-7000-8000-00000000000a", "Mío nuevo", {
      isGenerated: true,
      durationSeconds: 9000,
    }),
  ];
  const names = (mode: string) => sortPreviews(previews, mode).map((p) => p.preview.name);

  const cases: [string, string[]][] = [
    // "Árbol" and "arbol" are equal at base strength, so their ids decide; "ñ" sorts after "n".
    ["name", ["arbol", "Árbol", "Mío nuevo", "Mío viejo", "nube", "Ñandú", "zona"]],
    ["duration", ["Mío viejo", "zona", "arbol", "Árbol", "nube", "Ñandú", "Mío nuevo"]],
    ["tss", ["nube", "zona", "arbol", "Mío nuevo", "Mío viejo", "Árbol", "Ñandú"]],
    ["recommended", ["Mío nuevo", "Mío viejo", "arbol", "Árbol", "zona", "nube", "Ñandú"]],
    ["anything else", ["Mío nuevo", "Mío viejo", "arbol", "Árbol", "zona", "nube", "Ñandú"]],
  ];
  it.each(cases)("orders by %s", (mode, expected) => {
    expect(names(mode)).toEqual(expected);
  });

  it("answers a new list and leaves the input alone", () => {
    const before = [...previews];
    const sorted = sortPreviews(previews, "name");
    expect(sorted).not.toBe(previews);
    expect(previews).toEqual(before);
  });
});
