import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { harnessAvailable, startHarness, type HarnessHost } from "./support/harness";
import { loadStoreContract } from "./support/store-contract";

type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown };

async function settle(promise: Promise<unknown>): Promise<Outcome> {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error };
  }
}

describe.runIf(harnessAvailable())("local_store through the headless host", () => {
  const folders: string[] = [];
  const hosts: HarnessHost[] = [];

  function dataDir(): string {
    const dir = mkdtempSync(join(tmpdir(), "velandro-store-"));
    folders.push(dir);
    return dir;
  }
  async function start(dir: string): Promise<HarnessHost> {
    const host = await startHarness({ args: ["--data-dir", dir] });
    hosts.push(host);
    return host;
  }
  const store = (host: HarnessHost, request: Record<string, unknown>) =>
    host.invoke("local_store", { request });

  afterEach(async () => {
    await Promise.all(hosts.splice(0).map((h) => h.close()));
    for (const dir of folders.splice(0)) rmSync(dir, { recursive: true, force: true });
  });

  it("answers every line of the shared store contract", async () => {
    const host = await start(dataDir());
    for (const entry of loadStoreContract()) {
      const outcome = await settle(store(host, entry.request));
      const where = `line ${entry.line}: ${JSON.stringify(entry.request)}`;
      if (entry.refused) {
        expect(outcome.ok, where).toBe(false);
        const error = outcome.ok ? undefined : outcome.error;
        expect(error, where).toBeInstanceOf(Error);
        expect((error as Error).message, where).toMatch(
          /^invalid args `request` for command `local_store`: /,
        );
      } else if (entry.answer?.ok) {
        expect(outcome, where).toEqual({ ok: true, value: entry.answer.value });
      } else {
        expect(outcome, where).toEqual({ ok: false, error: entry.answer?.error });
      }
    }
  });

  it("keeps the tree across a restart of the host", async () => {
    const dir = dataDir();
    const first = await start(dir);
    await store(first, { op: "directory", path: "docs" });
    await store(first, { op: "writeText", path: "docs/a.json", text: "{}" });
    await store(first, { op: "append", path: "docs/journal", text: "line 1\n" });
    await store(first, { op: "writeBytes", path: "docs/r.fit", text: "AAECAw==" });
    expect(await first.close()).toBe(0);

    const second = await start(dir);
    await expect(store(second, { op: "list", path: "docs" })).resolves.toEqual([
      "a.json",
      "journal",
      "r.fit",
    ]);
    await expect(store(second, { op: "readText", path: "docs/journal" })).resolves.toBe("line 1\n");
    await expect(store(second, { op: "readBytes", path: "docs/r.fit" })).resolves.toBe("AAECAw==");
  });

  it("answers the free space of the volume as a safe integer", async () => {
    const host = await start(dataDir());
    const free = await store(host, { op: "capacity", path: "" });
    expect(typeof free).toBe("number");
    expect(Number.isSafeInteger(free)).toBe(true);
    expect(free as number).toBeGreaterThan(0);
  });

  it("refuses to start when the store cannot be opened", async () => {
    const taken = join(dataDir(), "taken");
    writeFileSync(taken, "not a folder");
    await expect(startHarness({ args: ["--data-dir", taken] })).rejects.toThrow(
      "Cannot open Velandro storage",
    );
  });

  it("answers storage for every request when no store was placed", async () => {
    const host = await startHarness();
    hosts.push(host);
    await expect(store(host, { op: "exists", path: "" })).rejects.toBe("storage");
  });
});
