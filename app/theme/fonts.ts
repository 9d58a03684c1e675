// The font faces the page loads from its own assets (the content-security policy allows
// fonts from the app only). Each family is declared with the one weight it holds, so text
// set bold in a bold family is never emboldened again.
import { FontFamily } from "./tokens";

export interface AppFontFace {
  readonly family: string;
  readonly weight: number;
  /** Path of the file in the asset table. */
  readonly url: string;
}

export const SIGN_IN_FONT_FAMILY = "GoogleSansMedium";
export const ICON_FONT_FAMILY = "VelandroSymbols";

export const FONT_FACES: readonly AppFontFace[] = Object.freeze([
  { family: SIGN_IN_FONT_FAMILY, weight: 500, url: "/fonts/google-sans-500.woff2" },
  { family: FontFamily.regular, weight: 400, url: "/fonts/lexend-400.woff2" },
  { family: FontFamily.semiBold, weight: 600, url: "/fonts/lexend-600.woff2" },
  { family: FontFamily.bold, weight: 700, url: "/fonts/lexend-700.woff2" },
  { family: FontFamily.extraBold, weight: 800, url: "/fonts/lexend-800.woff2" },
  { family: ICON_FONT_FAMILY, weight: 400, url: "/fonts/symbols.woff2" },
]);

/** The weight a family is drawn at, so a style never asks a face for another one. */
export function familyWeight(family: string): number {
  return FONT_FACES.find((face) => face.family === family)?.weight ?? 400;
}

export interface FontFaceLike {
  load(): Promise<unknown>;
}

export interface FontRegistry<F extends FontFaceLike> {
  create(family: string, source: string, descriptors: { weight: string }): F;
  add(face: F): void;
}

/**
 * Loads every face and adds the loaded ones; answers once all have settled, with the first
 * failure if any (the page then carries on with fallback fonts).
 */
export async function loadFontFaces<F extends FontFaceLike>(
  registry: FontRegistry<F>,
  faces: readonly AppFontFace[] = FONT_FACES,
): Promise<{ ok: true } | { ok: false; error: unknown }> {
  const settled = await Promise.allSettled(
    faces.map(async (face) => {
      const font = registry.create(face.family, `url(${face.url}) format("woff2")`, {
        weight: String(face.weight),
      });
      await font.load();
      registry.add(font);
    }),
  );
  const failure = settled.find((result) => result.status === "rejected");
  return failure ? { ok: false, error: failure.reason } : { ok: true };
}

/** The document's own font set. */
export function documentFontRegistry(document: Document): FontRegistry<FontFace> {
  const FontFaceClass = document.defaultView!.FontFace;
  return {
    create: (family, source, descriptors) => new FontFaceClass(family, source, descriptors),
    add: (face) => void document.fonts.add(face),
  };
}
