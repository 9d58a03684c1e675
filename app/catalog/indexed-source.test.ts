import { gzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { bytesToBase64 } from "../../apps/desktop/web/host/base64";
import { createCatalogMemo } from "./catalog-loader";
import type { CatalogIndex, SessionCache, WorkoutDetail } from "./catalog-types";
import { indexedSource } from "./indexed-source";
import { HISTORY_ID, MANIFEST, OTHER_IDS, smallCatalog, STARTER_ID } from "./test-fixtures";

const noCache = () => null;
type Mutable = { -readonly [K in keyof CatalogIndex]: unknown };

function withChange(change: (index: Mutable & Record<string, unknown>) => void): unknown {
  const index = JSON.parse(JSON.stringify(smallCatalog().index)) as Mutable &
    Record<string, unknown>;
  change(index);
  return index;
}

const previewAt = (index: Mutable, at: number) =>
  (index.previews as Record<string, unknown>[])[at]!;

describe("index checks", () => {
  const cases: [string, unknown, string][] = [
    ["not an object", [], "Invalid catalog index"],
    ["previews not a list", withChange((i) => void (i.previews = {})), "Invalid catalog index"],
    ["collections missing", withChange((i) => void delete i.collections), "Invalid catalog index"],
    [
      "starter sessions a list",
      withChange((i) => void (i.starterSessions = [])),
      "Invalid catalog versions",
    ],
    ["history missing", withChange((i) => void delete i.history), "Invalid catalog versions"],
    [
      "a short manifest hash",
      withChange((i) => void (i.manifestSha256 = "ab")),
      "Invalid catalog snapshot",
    ],
    [
      "a collection without a title",
      withChange((i) => void ((i.collections as Record<string, unknown>[])[0]!.title = "")),
      "Invalid catalog collection",
    ],
    [
      "33 bars",
      withChange((i) => void (previewAt(i, 1).bars = Array(33).fill(50))),
      "Invalid catalog preview",
    ],
    ["no bars", withChange((i) => void (previewAt(i, 1).bars = [])), "Invalid catalog preview"],
    [
      "a bar that is not a number",
      withChange((i) => void (previewAt(i, 1).bars = [50, "60"])),
      "Invalid catalog preview",
    ],
    [
      "isStarter not a boolean",
      withChange((i) => void (previewAt(i, 1).isStarter = 1)),
      "Invalid catalog preview",
    ],
    [
      "no intervals hash",
      withChange((i) => void delete previewAt(i, 1).intervalsHash),
      "Invalid catalog preview",
    ],
    [
      "a version id of version 4",
      withChange((i) => void (previewAt(i, 1).versionId = "0c9d3a7e-1b2c-4d5e-8f90-123456789abc")),
      "Invalid catalog preview",
    ],
    [
      "zone focus 8",
      withChange((i) => void (previewAt(i, 1).zoneFocus = 8)),
      "Invalid catalog preview",
    ],
    [
      "an unknown locale",
      withChange(
        (i) => void ((previewAt(i, 1).preview as Record<string, unknown>).contentLocale = "en"),
      ),
      "Invalid catalog preview",
    ],
    [
      "a starter whose intervals hash differs",
      withChange((i) => void (previewAt(i, 0).intervalsHash = "cd".repeat(32))),
      "Session integrity mismatch",
    ],
    [
      "a starter without its session",
      withChange((i) => void (i.starterSessions = {})),
      "Invalid session",
    ],
  ];
  it.each(cases)("refuses %s", (_, index, message) => {
    expect(() => indexedSource(index, noCache)).toThrow(new Error(message));
  });

  it("accepts 32 bars and answers snapshot revision 2", () => {
    const source = indexedSource(
      withChange((i) => void (previewAt(i, 1).bars = Array(32).fill(1.5))),
      noCache,
    );
    expect(source.snapshot).toEqual({ revision: 2, manifestSha256: MANIFEST, complete: true });
    expect(source.listPreviews().map((p) => p.versionId)).toEqual([STARTER_ID, ...OTHER_IDS]);
  });
});

function fakeCache(held: Map<string, WorkoutDetail>): SessionCache & { loads: string[] } {
  const loads: string[] = [];
  return {
    loads,
    localIds: async () => new Set([...held.keys(), "on-disk"]),
    readLocal: async (preview) => held.get(preview.versionId) ?? null,
    get: (versionId) => held.get(versionId) ?? null,
    load: async (preview) => {
      loads.push(preview.versionId);
      return held.get(preview.versionId)!;
    },
  };
}

describe("the source's operations", () => {
  const catalog = smallCatalog();
  const unknownId = "01950000-0000-7000-8000-000000000000";

  it("answers starters from the index, with or without a cache", async () => {
    const source = indexedSource(catalog.index, noCache);
    const starter = source.getVersion(STARTER_ID);
    expect(starter?.content).toEqual(catalog.sessions.get(STARTER_ID)!.content);
    expect(await source.readLocal(STARTER_ID)).toBe(starter);
    expect(await source.loadVersion(STARTER_ID)).toBe(starter);
  });

  it("needs a signed-in rider for other versions and knows nothing locally without one", async () => {
    const source = indexedSource(catalog.index, noCache);
    expect(source.getVersion(OTHER_IDS[0]!)).toBeNull();
    expect(await source.readLocal(OTHER_IDS[0]!)).toBeNull();
    expect(await source.localCandidates()).toEqual(new Set());
    await expect(source.loadVersion(OTHER_IDS[0]!)).rejects.toThrow("Signed-in rider required");
  });

  it("answers null for versions it does not list", async () => {
    const source = indexedSource(catalog.index, () => fakeCache(new Map()));
    expect(source.getVersion(unknownId)).toBeNull();
    expect(await source.readLocal(unknownId)).toBeNull();
    expect(await source.loadVersion(unknownId)).toBeNull();
  });

  it("passes other versions to the cache: in memory for getVersion, loaded for loadVersion", async () => {
    const detail = indexedSource(catalog.index, noCache).getVersion(STARTER_ID)!;
    const cache = fakeCache(new Map([[OTHER_IDS[1]!, detail]]));
    const source = indexedSource(catalog.index, () => cache);
    expect(source.getVersion(OTHER_IDS[1]!)).toBe(detail);
    expect(source.getVersion(OTHER_IDS[2]!)).toBeNull();
    expect(await source.loadVersion(OTHER_IDS[1]!)).toBe(detail);
    expect(cache.loads).toEqual([OTHER_IDS[1]]);
    expect(await source.localCandidates()).toEqual(new Set([OTHER_IDS[1], "on-disk"]));
  });

  it("names listed versions by their preview and earlier ones from the history", () => {
    const source = indexedSource(catalog.index, noCache);
    expect(source.getHistoricalVersion(OTHER_IDS[3]!)).toEqual(catalog.others[3]);
    expect(source.getHistoricalVersion(HISTORY_ID)).toEqual({
      preview: { name: "Umbral de antes" },
    });
    expect(source.getHistoricalVersion(unknownId)).toBeNull();
  });
});

const encode = (value: unknown) =>
  bytesToBase64(gzipSync(new TextEncoder().encode(JSON.stringify(value))));

describe("getCatalog", () => {
  it("decodes once per key and remembers an unavailable catalog too", () => {
    let decodes = 0;
    const bad = withChange((i) => void (previewAt(i, 1).bars = Array(33).fill(50)));
    const memo = createCatalogMemo(() => (decodes++, encode(bad)), noCache);
    expect(memo.getMemoizedCatalog("production")).toBeUndefined();
    const state = memo.getCatalog("production");
    expect(state).toEqual({ kind: "unavailable", reason: "invalid-bundle" });
    expect(memo.getCatalog("production")).toBe(state);
    expect(memo.getMemoizedCatalog("production")).toBe(state);
    expect(decodes).toBe(1);
    memo.getCatalog("beta");
    expect(decodes).toBe(2);
  });

  const undecodable: [string, () => string][] = [
    ["text that is not base64", () => "not base64!"],
    ["bytes that are not gzip", () => bytesToBase64(new TextEncoder().encode("{}"))],
    [
      "gzip of text that is not UTF-8",
      () => bytesToBase64(gzipSync(new Uint8Array([0x7b, 0xff, 0x7d]))),
    ],
    ["gzip of text that is not JSON", () => bytesToBase64(gzipSync(new TextEncoder().encode("{")))],
  ];
  it.each(undecodable)("makes %s unavailable", (_, text) => {
    expect(createCatalogMemo(text, noCache).getCatalog("production").kind).toBe("unavailable");
  });

  it("makes a good index ready, asking the cache provider at each use", async () => {
    const catalog = smallCatalog();
    let provided: SessionCache | null = null;
    const memo = createCatalogMemo(
      () => encode(catalog.index),
      () => provided,
    );
    const state = memo.getCatalog("production");
    if (state.kind !== "ready") throw new Error("expected a ready catalog");
    expect(state.referenceOnly).toBe(false);
    await expect(state.source.loadVersion(OTHER_IDS[0]!)).rejects.toThrow(
      "Signed-in rider required",
    );
    const detail = state.source.getVersion(STARTER_ID)!;
    provided = fakeCache(new Map([[OTHER_IDS[0]!, detail]]));
    expect(await state.source.loadVersion(OTHER_IDS[0]!)).toBe(detail);
  });
});
