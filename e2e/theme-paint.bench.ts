// First paint in the real web view: the page as it starts today, beside the same page when
// it also waits for every app font from the asset table before its first frame (as the page
// shell does). Needs the developer build and a display (make bench provides both).
import { afterAll, bench, describe } from "vitest";
import { FONT_FACES } from "../app/theme/fonts";
import { startApp, until } from "./support/app";

const PAGE = "velandro://app/index.html";

const NEXT_FRAME = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;

const LOAD_FACES_THEN_FRAME = `
  const [faces, done] = arguments;
  Promise.all(faces.map(async (face) => {
    const font = new FontFace(face.family, 'url(' + face.url + ') format("woff2")', { weight: String(face.weight) });
    await font.load();
    document.fonts.add(font);
  })).then(
    () => requestAnimationFrame(() => requestAnimationFrame(() => done("loaded"))),
    (error) => done("failed: " + error.name),
  );
`;

const app = await startApp();

afterAll(async () => {
  await app.stop();
});

async function started(): Promise<void> {
  await app.session.navigate(PAGE);
  const text = await until(
    () =>
      app.session
        .execute<string>("return document.getElementById('root')?.textContent ?? ''")
        .then((t) => (t === "" ? undefined : t)),
    10_000,
  );
  if (text === undefined) throw new Error("the page did not start");
}

describe("first paint in the real web view", () => {
  bench(
    "placeholder page",
    async () => {
      await started();
      await app.session.executeAsync(NEXT_FRAME);
    },
    { iterations: 15 },
  );
  bench(
    "page with the fonts ready",
    async () => {
      await started();
      const loaded = await app.session.executeAsync<string>(LOAD_FACES_THEN_FRAME, [FONT_FACES]);
      if (loaded !== "loaded") throw new Error(`fonts ${loaded}`);
    },
    { iterations: 15 },
  );
});
