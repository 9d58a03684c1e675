// The app's fonts in the real web view: served from the asset table under the app's
// content-security policy, each face loads and draws text itself rather than a fallback; the
// icon font draws every icon of the set, favorite filled.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ICON_GLYPHS } from "../app/components/icons/icon-glyphs";
import { FONT_FACES, ICON_FONT_FAMILY } from "../app/theme/fonts";
import { startApp, type RunningApp } from "./support/app";

const LOAD_FACES = `
  const [faces, done] = arguments;
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) =>
    violations.push(e.violatedDirective + " " + e.blockedURI));
  Promise.allSettled(faces.map(async (face) => {
    const font = new FontFace(face.family, 'url(' + face.url + ') format("woff2")', { weight: String(face.weight) });
    await font.load();
    document.fonts.add(font);
    return font.status;
  })).then((results) => done({
    results: results.map((r) => r.status === "fulfilled" ? r.value : "failed: " + r.reason?.name),
    violations,
  }));
`;

const MEASURE = `
  const [family, weight, text, fallbacks] = arguments;
  const context = document.createElement("canvas").getContext("2d");
  const width = (font) => { context.font = font; return context.measureText(text).width; };
  return fallbacks.map((fallback) => [
    width(weight + ' 22px "' + family + '", ' + fallback),
    width(weight + " 22px " + fallback),
  ]);
`;

/** Dark pixels in the middle fifth of the 96-pixel square at the top left of a PNG. */
const MIDDLE_INK = `
  const [data, done] = arguments;
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement("canvas");
    canvas.width = image.width; canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const [x, y, w, h] = [38, 38, 20, 20];
    const pixels = context.getImageData(x, y, w, h).data;
    let ink = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 300) ink++;
    done({ ink, area: w * h });
  };
  image.src = "data:image/png;base64," + data;
`;

describe("fonts in the real web view", () => {
  let app: RunningApp;
  let loaded: { results: string[]; violations: string[] };
  beforeAll(async () => {
    app = await startApp();
    loaded = await app.session.executeAsync(LOAD_FACES, [FONT_FACES]);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it("every face loads from the app's own origin with no policy violation", async () => {
    expect(loaded).toEqual({ results: FONT_FACES.map(() => "loaded"), violations: [] });
  });

  it.each(
    FONT_FACES.filter((face) => face.family !== ICON_FONT_FAMILY).map((f) => [f.family, f.weight]),
  )("%s draws with its own face, whatever the fallback", async (family, weight) => {
    const [[overSerif, serif], [overMono, mono]] = await app.session.execute<number[][]>(MEASURE, [
      family,
      weight,
      "Velandro rodada 0123 Wg",
      ["serif", "monospace"],
    ]);
    expect(overSerif).toBeCloseTo(overMono!, 3);
    expect(Math.abs(overSerif! - serif!)).toBeGreaterThan(1);
    expect(Math.abs(overMono! - mono!)).toBeGreaterThan(1);
  });

  it("the icon font draws every icon as one square glyph", async () => {
    for (const [name, { codePoint }] of Object.entries(ICON_GLYPHS)) {
      const [[width]] = await app.session.execute<number[][]>(MEASURE, [
        ICON_FONT_FAMILY,
        400,
        String.fromCodePoint(codePoint),
        ["monospace"],
      ]);
      expect(Math.round(width!), name).toBe(22);
    }
  });

  it("favorite is filled by the FILL axis, the outlined star is hollow", async () => {
    const star = String.fromCodePoint(ICON_GLYPHS.favorite.codePoint);
    const inkAt = async (fill: number) => {
      await app.session.execute(
        `
        const [text, fill, family] = arguments;
        document.getElementById("star-probe")?.remove();
        const probe = document.createElement("span");
        probe.id = "star-probe";
        probe.textContent = text;
        probe.style.cssText = "position:fixed;left:0;top:0;width:96px;height:96px;z-index:9;background:#fff;color:#000;" +
          "font:96px/96px " + family + ";font-variation-settings:'FILL' " + fill;
        document.body.append(probe);
      `,
        [star, fill, ICON_FONT_FAMILY],
      );
      await app.session.executeAsync(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
      );
      // The whole window: element shots of a fixed element come back black in this engine.
      const shot = await app.session.screenshot();
      return app.session.executeAsync<{ ink: number; area: number }>(MIDDLE_INK, [shot]);
    };
    const filled = await inkAt(1);
    const outline = await inkAt(0);
    expect(filled.ink).toBeGreaterThan(filled.area * 0.9);
    expect(outline.ink).toBeLessThan(outline.area * 0.1);
  });
});
