// Start-up decode of the built-in index (base64, gunzip, UTF-8, JSON, the source's checks) and one
// search keystroke over every preview, each beside JSON.parse of the same decoded text. Targets in
// the web view: decode under 150 ms, a keystroke under 16 ms.
import { gunzipSync } from "fflate";
import { bench, describe } from "vitest";
import { base64ToBytes } from "../../apps/desktop/web/host/base64";
import { BUILT_IN_INDEX_BASE64 } from "./built-in-index";
import { createCatalogMemo } from "./catalog-loader";
import type { CatalogPreview } from "./catalog-types";
import { filterPreviews } from "./search";

const text = new TextDecoder("utf-8", { fatal: true }).decode(
  gunzipSync(base64ToBytes(BUILT_IN_INDEX_BASE64)),
);
const options = { time: 3_000, warmupIterations: 3 };

let run = 0;
function decodeFresh(): void {
  // A new key each time, so nothing remembered is reused.
  const state = createCatalogMemo(
    () => BUILT_IN_INDEX_BASE64,
    () => null,
  ).getCatalog(`k${run++}`);
  if (state.kind !== "ready") throw new Error("the built-in index failed its checks");
}

const memo = createCatalogMemo(
  () => BUILT_IN_INDEX_BASE64,
  () => null,
).getCatalog("search");
if (memo.kind !== "ready") throw new Error("the built-in index failed its checks");
const previews: readonly CatalogPreview[] = memo.source.listPreviews();
// Search texts are folded once per preview; a keystroke reuses them.
filterPreviews(previews, { query: "x" });
const queries = ["u", "um", "umb", "umbral", "umbral 3", "peña", "sierra nevada", "sprint"];
let q = 0;

describe("built-in catalog index", () => {
  bench("decode: base64, gunzip, UTF-8, JSON and the source's checks", decodeFresh, options);
  bench("JSON.parse of the decoded text (baseline)", () => void JSON.parse(text), options);
});

describe("search over every preview", () => {
  bench(
    "one keystroke: filterPreviews with a query",
    () => void filterPreviews(previews, { query: queries[q++ % queries.length] }),
    options,
  );
  bench("JSON.parse of the decoded text (baseline)", () => void JSON.parse(text), options);
});
