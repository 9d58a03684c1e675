import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { envelopeText, PID, put } from "../../tests/support/store-files";
import { profileOf } from "../../tests/support/rider-fixtures";
import { documentPath, partitionDirectory } from "./names";
import { openLocalStore } from "./open-store";
import { createPartition } from "./partition";
import { DOCUMENT_PAYLOAD_PARSERS } from "./payload-table";

// Whatever a stored document file holds, reading it through the partition answers the document,
// nothing, or a failure of the store's own kinds; it never throws or rejects.
const KINDS = new Set([
  "io",
  "corrupt",
  "unsupported-schema",
  "low-storage",
  "invalid-payload",
  "conflict",
  "pending-recording",
]);
const PROFILE = documentPath(PID, "profile");

async function partitionWith(text: string) {
  const store = new FakeLocalStore();
  const deps = storeDependencies(createFakeHost(store));
  const first = await openLocalStore(deps);
  if (!first.ok) throw new Error("the store did not open");
  const dir = partitionDirectory(PID);
  store.execute({ op: "directory", path: `${dir}/rides` });
  store.execute({ op: "directory", path: `${dir}/recordings` });
  put(store, PROFILE, text);
  return createPartition(deps, PID, 1);
}

async function checkRead(text: string) {
  const partition = await partitionWith(text);
  const read = await partition.documents.read("profile", DOCUMENT_PAYLOAD_PARSERS.profile);
  if (!read.ok) expect(KINDS.has(read.failure.kind)).toBe(true);
  return read;
}

const good = envelopeText({ document: "profile", payload: profileOf(1) });

describe("stored profile document over arbitrary file contents", () => {
  it("reads the good document, so the cases below start from one that passes", async () => {
    expect((await checkRead(good)).ok).toBe(true);
  });

  it("answers for any text, lone surrogates included", async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.string({
          unit: fc.integer({ min: 0, max: 0xffff }).map((c) => String.fromCharCode(c)),
          maxLength: 300,
        }),
        async (text) => void (await checkRead(text)),
      ),
      { numRuns: 300 },
    );
  });

  it("answers for the good document cut anywhere or with a byte changed", async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.nat(good.length - 1),
        fc.integer({ min: 0, max: 0xffff }),
        fc.boolean(),
        async (at, code, cut) => {
          const text = cut
            ? good.slice(0, at)
            : good.slice(0, at) + String.fromCharCode(code) + good.slice(at + 1);
          const read = await checkRead(text);
          if (cut) expect(read.ok && read.value !== null).toBe(false);
        },
      ),
      { numRuns: 300 },
    );
  });

  it("refuses payloads nested far past the limit as corrupt, without overflowing", async () => {
    for (const levels of [200, 10_000, 100_000]) {
      const nested = good.replace(
        /"payload":\{.*\}\}$/s,
        () => `"payload":${"[".repeat(levels)}${"]".repeat(levels)}}`,
      );
      const read = await checkRead(nested);
      expect(read.ok).toBe(false);
      if (!read.ok) expect(read.failure).toMatchObject({ kind: "corrupt", reason: "format" });
    }
  });

  it("answers for any JSON value in place of the payload", async () => {
    await fc.assert(
      fc.asyncProperty(fc.jsonValue({ maxDepth: 5 }), async (payload) => {
        await checkRead(envelopeText({ document: "profile", payload: payload as never }));
      }),
      { numRuns: 300 },
    );
  });
});
