// The document store and the rider store over the real SQLite store, through the headless host:
// open, write, close the host, start it again over the same folder, open again.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createNativeLocalStoreDependencies } from "../apps/desktop/web/host/local-store-dependencies";
import { harnessServesStore } from "./support/harness-store";
import { startHarness, type HarnessHost } from "./support/harness";

async function freshPage() {
  vi.resetModules();
  return {
    rider: await import("../app/stores/rider-store"),
    quarantine: await import("../domain/documents/quarantine"),
  };
}

describe.runIf(await harnessServesStore())("documents on the real host store", () => {
  const folders: string[] = [];
  const hosts: HarnessHost[] = [];
  const start = async (folder: string) => {
    const host = await startHarness({ args: ["--data-dir", folder] });
    hosts.push(host);
    return host;
  };
  const tree = async (host: HarnessHost, path = ""): Promise<string[]> => {
    const names = (await host.invoke("local_store", { request: { op: "list", path } })) as string[];
    const out: string[] = [];
    for (const name of names) {
      const child = path ? `${path}/${name}` : name;
      out.push(child);
      try {
        out.push(...(await tree(host, child)));
      } catch {
        // a file: nothing below it
      }
    }
    return out;
  };

  afterEach(async () => {
    await Promise.all(hosts.splice(0).map((h) => h.close()));
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  it("keeps the profile and the current FTP across a restart of the host", async () => {
    const folder = mkdtempSync(join(tmpdir(), "velandro-docs-"));
    folders.push(folder);

    const first = await start(folder);
    const page = await freshPage();
    const opened = await page.rider.initRiderStore(createNativeLocalStoreDependencies(first));
    expect(opened).toMatchObject({ kind: "ready", profile: null });
    expect((await page.rider.saveProfile({ displayName: "Ana", interfaceLocale: "en" })).ok).toBe(
      true,
    );
    const record = await page.rider.setManualFtp(245);
    if (!record.ok) throw new Error(JSON.stringify(record.failure));
    const partitionId = opened.kind === "ready" ? opened.partition.partitionId : "";
    expect(await first.close()).toBe(0);

    const second = await start(folder);
    const again = await (
      await freshPage()
    ).rider.initRiderStore(createNativeLocalStoreDependencies(second));
    expect(again).toMatchObject({
      kind: "ready",
      profile: {
        displayName: "Ana",
        interfaceLocale: "en",
        profileRevision: 2,
        currentFtpRecordId: record.value.id,
      },
      currentFtp: { watts: 245 },
    });
    expect(again.kind === "ready" && again.partition.partitionId).toBe(partitionId);
    expect((await tree(second)).filter((p) => p.includes(".tmp-"))).toEqual([]);
  });

  it("moves a corrupt profile aside and opens without it", async () => {
    const folder = mkdtempSync(join(tmpdir(), "velandro-docs-"));
    folders.push(folder);
    const host = await start(folder);
    const page = await freshPage();
    const opened = await page.rider.initRiderStore(createNativeLocalStoreDependencies(host));
    const partitionId = opened.kind === "ready" ? opened.partition.partitionId : "";
    const path = `partitions/${partitionId}/profile.json`;
    await host.invoke("local_store", { request: { op: "writeText", path, text: "{torn" } });
    expect(await page.rider.reopenRiderStore()).toMatchObject({
      kind: "failed",
      partitionId,
      failure: { kind: "corrupt", document: "profile", path, reason: "unreadable" },
    });
    expect(await page.rider.quarantineAndReopen("profile")).toMatchObject({
      kind: "ready",
      profile: null,
    });
    const aside = (await tree(host)).filter((p) => p.includes("profile.corrupt-"));
    expect(aside).toHaveLength(1);
    await expect(
      host.invoke("local_store", { request: { op: "readText", path: aside[0] } }),
    ).resolves.toBe("{torn");
  });
});
