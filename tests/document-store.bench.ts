// A 64 KiB document written and read through the real host store, beside the bare requests
// the document store is built from. The envelope, checksum and reserve check should cost at
// most 1.5 x the bare calls.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import { createNativeLocalStoreDependencies } from "../apps/desktop/web/host/local-store-dependencies";
import { atomicWrite, readEnvelopeAt } from "../domain/documents/atomic-write";
import { serializeEnvelope } from "../domain/documents/envelope";
import { HARNESS_PATH, harnessAvailable, startHarness } from "./support/harness";

const PID = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
const DIR = `partitions/${PID}`;
const PATH = `${DIR}/bench.json`;
const payload = { samples: Array.from({ length: 1024 }, (_, i) => `${i}`.padStart(56, "x")) };

// Without the harness this benchmark cannot run, and that must fail the run, not skip it.
if (!harnessAvailable()) throw new Error(`the host harness is not built: ${HARNESS_PATH}`);
const host = await startHarness({
  args: ["--data-dir", mkdtempSync(join(tmpdir(), "velandro-bench-"))],
});
const deps = createNativeLocalStoreDependencies(host);
const fields = {
  schemaVersion: 1,
  partitionId: PID,
  document: "bench",
  revision: 1,
  writtenAt: "2026-01-05T06:30:00.000Z",
  payload,
};
const text = serializeEnvelope(fields, deps.sha256Text);
await deps.fileSystem.ensureDirectory(DIR);
await deps.fileSystem.writeText(PATH, text);

describe(`64 KiB document write (${text.length} characters)`, () => {
  bench("bare writeText + move", async () => {
    await deps.fileSystem.writeText(`${DIR}/.bench.json.tmp-0000000000000000`, text);
    await deps.fileSystem.move(`${DIR}/.bench.json.tmp-0000000000000000`, PATH);
  });
  bench("atomic document write", async () => {
    const written = await atomicWrite(deps, PATH, fields);
    if (!written.ok) throw new Error(JSON.stringify(written.failure));
  });
});

describe("64 KiB document read", () => {
  bench("bare readText", async () => {
    await deps.fileSystem.readText(PATH);
  });
  // The checked read is built from these two requests.
  bench("bare exists + readText", async () => {
    await deps.fileSystem.exists(PATH);
    await deps.fileSystem.readText(PATH);
  });
  bench("checked document read", async () => {
    const read = await readEnvelopeAt(deps, PATH, { document: "bench", partitionId: PID });
    if (!read.ok || !read.value) throw new Error("read");
  });
});
