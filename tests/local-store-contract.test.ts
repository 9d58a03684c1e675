import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { describeLocalStoreContract } from "./support/local-store-contract";
import { loadStoreContract } from "./support/store-contract";
import { harnessServesStore, startStoreHarness } from "./support/harness-store";

describeLocalStoreContract("in-memory fake", async () => ({
  bridge: createFakeHost(),
  close: async () => {},
}));

// The real store, once the harness serves it over a data folder of its own.
describe.runIf(await harnessServesStore())("real", () => {
  describeLocalStoreContract("host store through the harness", async () => {
    const { host, close } = await startStoreHarness();
    return { bridge: host, close };
  });
});

describe("fault injection of the fake host", () => {
  const exists = { request: { op: "exists", path: "" } };
  const write = { request: { op: "writeText", path: "a", text: "x" } };

  it("fails only the chosen request of one op", async () => {
    const host = createFakeHost();
    host.faults.failNth("writeText", 2);
    await expect(host.invoke("local_store", write)).resolves.toBeNull();
    await expect(host.invoke("local_store", write)).rejects.toBe("storage");
    await expect(host.invoke("local_store", write)).resolves.toBeNull();
    await expect(host.invoke("local_store", exists)).resolves.toBe(true);
  });

  it.each([
    [false, false],
    [true, true],
  ])("a crash fails every later call (afterRun %s keeps the write: %s)", async (afterRun, kept) => {
    const store = new FakeLocalStore();
    const host = createFakeHost(store);
    host.faults.crashAt(1, { afterRun });
    await expect(host.invoke("local_store", write)).rejects.toBe("storage");
    await expect(host.invoke("local_store", exists)).rejects.toBe("storage");
    expect(host.faults.crashed).toBe(true);
    expect(store.textAt("a") !== undefined).toBe(kept);
    // A restarted page over the same tree works again.
    await expect(createFakeHost(store).invoke("local_store", exists)).resolves.toBe(true);
  });
});

describe("the shared store contract fixture", () => {
  it("is answered line by line by the fake as by the host", async () => {
    const host = createFakeHost();
    for (const entry of loadStoreContract()) {
      const where = `line ${entry.line}: ${JSON.stringify(entry.request)}`;
      let outcome: { ok: true; value: unknown } | { ok: false; error: unknown };
      try {
        outcome = { ok: true, value: await host.invoke("local_store", { request: entry.request }) };
      } catch (error) {
        outcome = { ok: false, error };
      }
      if (entry.refused) {
        expect(outcome.ok, where).toBe(false);
        const error = outcome.ok ? undefined : outcome.error;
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
});
