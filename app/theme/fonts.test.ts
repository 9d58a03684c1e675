import { describe, expect, it } from "vitest";
import { FONT_FACES, familyWeight, loadFontFaces, type FontRegistry } from "./fonts";
import { FontFamily } from "./tokens";

class FakeFace {
  constructor(
    readonly family: string,
    readonly source: string,
    readonly weight: string,
    private readonly fails: boolean,
  ) {}
  async load() {
    if (this.fails) throw Object.assign(new Error("no font"), { name: "NetworkError" });
    return this;
  }
}

function registry(failing: ReadonlySet<string> = new Set()) {
  const added: FakeFace[] = [];
  const fonts: FontRegistry<FakeFace> = {
    create: (family, source, { weight }) =>
      new FakeFace(family, source, weight, failing.has(family)),
    add: (face) => void added.push(face),
  };
  return { fonts, added };
}

describe("font faces", () => {
  it("the sign-in face, four Lexend weights under their family names, and the icon font", () => {
    expect(FONT_FACES.map((face) => [face.family, face.weight])).toEqual([
      ["GoogleSansMedium", 500],
      ["Lexend_400Regular", 400],
      ["Lexend_600SemiBold", 600],
      ["Lexend_700Bold", 700],
      ["Lexend_800ExtraBold", 800],
      ["VelandroSymbols", 400],
    ]);
    expect(FONT_FACES.every((face) => face.url.startsWith("/fonts/"))).toBe(true);
  });

  it.each([
    [FontFamily.regular, 400],
    [FontFamily.semiBold, 600],
    [FontFamily.bold, 700],
    [FontFamily.extraBold, 800],
    ["Unknown", 400],
  ])("%s is drawn at weight %s", (family, weight) => {
    expect(familyWeight(family)).toBe(weight);
  });

  it("loads and adds every face, each declared with its weight", async () => {
    const { fonts, added } = registry();
    expect(await loadFontFaces(fonts)).toEqual({ ok: true });
    expect(added.map((face) => [face.family, face.weight, face.source])).toEqual(
      FONT_FACES.map((face) => [
        face.family,
        String(face.weight),
        `url(${face.url}) format("woff2")`,
      ]),
    );
  });

  it("a failed face is reported once all have settled; the others are still added", async () => {
    const { fonts, added } = registry(new Set([FontFamily.bold]));
    const result = await loadFontFaces(fonts);
    expect(result.ok).toBe(false);
    expect(!result.ok && (result.error as Error).name).toBe("NetworkError");
    expect(added.map((face) => face.family)).toEqual(
      FONT_FACES.map((face) => face.family).filter((family) => family !== FontFamily.bold),
    );
  });
});
