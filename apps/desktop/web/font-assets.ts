// Puts the app's fonts and their licence texts into the bundle under fixed paths (/fonts/…):
// the four Lexend weights and the sign-in button's face as published, and the icon font cut
// down at build time to the code points of the icon set, keeping its FILL axis.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import type { Plugin } from "vite";
import subsetFont from "subset-font";
import { iconCodePoints } from "../../../app/components/icons/icon-glyphs";

const require = createRequire(import.meta.url);
const resolvePackageFile = (file: string) => require.resolve(file);

interface FontAsset {
  readonly fileName: string;
  readonly read: () => Promise<Buffer>;
}

const copied = (fileName: string, source: string): FontAsset => ({
  fileName,
  read: () => readFile(resolvePackageFile(source)),
});

/** The icon font holding exactly the icon set's glyphs; the same input gives the same bytes. */
export async function subsetIconFont(codePoints: readonly number[] = iconCodePoints()) {
  const source = await readFile(
    resolvePackageFile("@material-symbols/font-400/material-symbols-outlined.woff2"),
  );
  return subsetFont(source, String.fromCodePoint(...codePoints), { targetFormat: "woff2" });
}

export const FONT_ASSETS: readonly FontAsset[] = [
  copied("fonts/lexend-400.woff2", "@fontsource/lexend/files/lexend-latin-400-normal.woff2"),
  copied("fonts/lexend-600.woff2", "@fontsource/lexend/files/lexend-latin-600-normal.woff2"),
  copied("fonts/lexend-700.woff2", "@fontsource/lexend/files/lexend-latin-700-normal.woff2"),
  copied("fonts/lexend-800.woff2", "@fontsource/lexend/files/lexend-latin-800-normal.woff2"),
  copied(
    "fonts/google-sans-500.woff2",
    "@fontsource/google-sans/files/google-sans-latin-500-normal.woff2",
  ),
  { fileName: "fonts/symbols.woff2", read: subsetIconFont },
  copied("fonts/LICENSE-Lexend.txt", "@fontsource/lexend/LICENSE"),
  copied("fonts/LICENSE-GoogleSans.txt", "@fontsource/google-sans/LICENSE"),
  copied("fonts/LICENSE-MaterialSymbols.txt", "@material-symbols/font-400/LICENSE"),
];

const CONTENT_TYPES: Record<string, string> = { woff2: "font/woff2", txt: "text/plain" };

export function fontAssets(assets: readonly FontAsset[] = FONT_ASSETS): Plugin {
  return {
    name: "velandro-font-assets",
    async generateBundle() {
      for (const asset of assets) {
        this.emitFile({ type: "asset", fileName: asset.fileName, source: await asset.read() });
      }
    },
    configureServer(server) {
      server.middlewares.use(async (request, response, next) => {
        const path = (request.url ?? "").split("?")[0]!.replace(/^\//, "");
        const asset = assets.find((candidate) => candidate.fileName === path);
        if (!asset) return next();
        const type = CONTENT_TYPES[path.split(".").pop() ?? ""] ?? "application/octet-stream";
        response.setHeader("Content-Type", type);
        response.end(await asset.read());
      });
    },
  };
}
