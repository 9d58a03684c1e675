import { describe, expect, it } from "vitest";
import type { CatalogSession } from "./catalog-types";
import { createSessionCache, type SessionCachePorts } from "./session-cache";
import { OTHER_IDS, smallCatalog } from "./test-fixtures";

const catalog = smallCatalog();
const previews = catalog.others;

interface Harness extends SessionCachePorts {
  files: Map<string, string>;
  downloads: string[];
  reads: string[];
  current: boolean;
  /** Answers each download; the default is the version's own session. */
  answer: (versionId: string) => Promise<unknown>;
}

function harness(): Harness {
  const h: Harness = {
    files: new Map(),
    downloads: [],
    reads: [],
    current: true,
    answer: async (versionId) => catalog.sessions.get(versionId),
    isCurrent: () => h.current,
    listFiles: async () =>
      [...h.files.keys()].map((id) => `${id}.json`).concat("notes.txt", "x.json.part"),
    read: async (versionId) => {
      h.reads.push(versionId);
      return h.files.get(versionId) ?? null;
    },
    write: async (versionId, text) => void h.files.set(versionId, text),
    download: (versionId) => {
      h.downloads.push(versionId);
      return h.answer(versionId);
    },
  };
  return h;
}

const tampered = (session: CatalogSession): CatalogSession => ({
  ...session,
  content: { ...session.content, contentHash: "00".repeat(32) },
});

describe("loading through the session cache", () => {
  it("downloads once, writes the session's JSON text and keeps the detail in memory", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    const detail = await cache.load(previews[0]!);
    expect(detail.content).toEqual(catalog.sessions.get(OTHER_IDS[0]!)!.content);
    expect(JSON.parse(h.files.get(OTHER_IDS[0]!)!)).toEqual(catalog.sessions.get(OTHER_IDS[0]!));
    expect(cache.get(OTHER_IDS[0]!)).toBe(detail);
    expect(await cache.load(previews[0]!)).toBe(detail);
    expect(h.downloads).toEqual([OTHER_IDS[0]]);
  });

  it("shares a load that is already running", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    const [a, b] = await Promise.all([cache.load(previews[0]!), cache.load(previews[0]!)]);
    expect(a).toBe(b);
    expect(h.downloads).toEqual([OTHER_IDS[0]]);
  });

  it("keeps twelve in memory: the thirteenth evicts the first, which is read back from its file", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    for (const preview of previews.slice(0, 13)) await cache.load(preview);
    expect(cache.get(OTHER_IDS[0]!)).toBeNull();
    expect(cache.get(OTHER_IDS[1]!)).not.toBeNull();
    expect(cache.get(OTHER_IDS[12]!)).not.toBeNull();
    h.reads.length = 0;
    const again = await cache.load(previews[0]!);
    expect(again.version.id).toBe(OTHER_IDS[0]);
    expect(h.reads).toEqual([OTHER_IDS[0]]);
    expect(h.downloads).toHaveLength(13);
    expect(cache.get(OTHER_IDS[1]!)).toBeNull();
  });

  const badFiles: [string, string][] = [
    ["text that is not JSON", "{"],
    ["an altered content hash", JSON.stringify(tampered(catalog.sessions.get(OTHER_IDS[0]!)!))],
    ["another version's session", JSON.stringify(catalog.sessions.get(OTHER_IDS[1]!))],
  ];
  it.each(badFiles)(
    "treats a cache file with %s as absent and downloads again",
    async (_, text) => {
      const h = harness();
      h.files.set(OTHER_IDS[0]!, text);
      const cache = createSessionCache(h);
      expect(await cache.readLocal(previews[0]!)).toBeNull();
      await cache.load(previews[0]!);
      expect(h.downloads).toEqual([OTHER_IDS[0]]);
      expect(JSON.parse(h.files.get(OTHER_IDS[0]!)!)).toEqual(catalog.sessions.get(OTHER_IDS[0]!));
    },
  );

  it("uses a cache file that verifies instead of downloading", async () => {
    const h = harness();
    h.files.set(OTHER_IDS[2]!, JSON.stringify(catalog.sessions.get(OTHER_IDS[2]!)));
    const cache = createSessionCache(h);
    expect((await cache.load(previews[2]!)).version.id).toBe(OTHER_IDS[2]);
    expect(h.downloads).toEqual([]);
  });

  it("never writes a download that fails verification", async () => {
    const h = harness();
    h.answer = async (id) => tampered(catalog.sessions.get(id)!);
    const cache = createSessionCache(h);
    await expect(cache.load(previews[0]!)).rejects.toThrow("Session integrity mismatch");
    expect(h.files.size).toBe(0);
    expect(cache.get(OTHER_IDS[0]!)).toBeNull();
    // The failed load is forgotten: the next one downloads again.
    h.answer = async (id) => catalog.sessions.get(id);
    await cache.load(previews[0]!);
    expect(h.downloads).toEqual([OTHER_IDS[0], OTHER_IDS[0]]);
  });

  it("passes a download failure on without writing", async () => {
    const h = harness();
    h.answer = async () => {
      throw new Error("Catalog version unavailable");
    };
    await expect(createSessionCache(h).load(previews[0]!)).rejects.toThrow(
      "Catalog version unavailable",
    );
    expect(h.files.size).toBe(0);
  });
});

describe("a change of rider or account", () => {
  it("fails a load that was running and keeps nothing", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    h.answer = async (id) => {
      h.current = false;
      return catalog.sessions.get(id);
    };
    await expect(cache.load(previews[0]!)).rejects.toThrow("Rider changed");
    h.current = true;
    expect(cache.get(OTHER_IDS[0]!)).toBeNull();
    expect(h.files.size).toBe(0);
  });

  it("refuses every step once it happened", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    await cache.load(previews[0]!);
    h.current = false;
    expect(cache.get(OTHER_IDS[0]!)).toBeNull();
    await expect(cache.load(previews[0]!)).rejects.toThrow("Rider changed");
    await expect(cache.readLocal(previews[0]!)).rejects.toThrow("Rider changed");
    await expect(cache.localIds()).rejects.toThrow("Rider changed");
  });

  it("fails a read whose file arrived after the change", async () => {
    const h = harness();
    h.files.set(OTHER_IDS[0]!, JSON.stringify(catalog.sessions.get(OTHER_IDS[0]!)));
    const read = h.read;
    h.read = async (id) => {
      const text = await read(id);
      h.current = false;
      return text;
    };
    await expect(createSessionCache(h).readLocal(previews[0]!)).rejects.toThrow("Rider changed");
  });
});

describe("local ids", () => {
  it("are the ids in memory and every listed file ending in .json", async () => {
    const h = harness();
    const cache = createSessionCache(h);
    await cache.load(previews[0]!);
    h.files.delete(OTHER_IDS[0]!);
    h.files.set(OTHER_IDS[5]!, "{}");
    expect(await cache.localIds()).toEqual(new Set([OTHER_IDS[0], OTHER_IDS[5]]));
  });
});
