import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { describeLocalStoreContract } from "./support/local-store-contract";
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
