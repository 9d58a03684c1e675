// Whether the built harness serves `local_store` over a data folder (`--data-dir`).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { harnessAvailable, startHarness, type HarnessHost } from "./harness";

export async function startStoreHarness(): Promise<{ host: HarnessHost; close(): Promise<void> }> {
  const folder = mkdtempSync(join(tmpdir(), "velandro-store-"));
  const host = await startHarness({ args: ["--data-dir", folder] });
  return {
    host,
    close: async () => {
      await host.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

export async function harnessServesStore(): Promise<boolean> {
  if (!harnessAvailable()) return false;
  try {
    const { host, close } = await startStoreHarness();
    try {
      await host.invoke("local_store", { request: { op: "exists", path: "" } });
      return true;
    } finally {
      await close();
    }
  } catch {
    return false;
  }
}
