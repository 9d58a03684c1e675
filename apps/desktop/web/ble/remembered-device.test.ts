import { describe, expect, it } from "vitest";
import {
  createRememberedDevicePort,
  DEVICE_CHOICE_DOCUMENT,
  type PartitionDocumentPort,
} from "./remembered-device";

/** In-memory partition documents, with a switch that makes every call fail. */
function memoryPartition() {
  const docs = new Map<string, unknown>();
  const state = { failing: false };
  const guard = () => {
    if (state.failing) throw "storage";
  };
  const port: PartitionDocumentPort = {
    async read(name) {
      guard();
      return docs.get(name);
    },
    async write(name, payload) {
      guard();
      docs.set(name, structuredClone(payload));
    },
    async clear(name) {
      guard();
      docs.delete(name);
    },
  };
  return { port, docs, state };
}

describe("remembered trainer", () => {
  it("saves id, label and save time only, and loads id and label back", async () => {
    const { port, docs } = memoryPartition();
    const remembered = createRememberedDevicePort(port, () => 1_700_000_000_123);
    await expect(remembered.load("local")).resolves.toBeUndefined();
    await remembered.save("local", {
      id: "c".repeat(64),
      label: "Bike",
      extra: "dropped",
    } as never);
    expect(docs.get(DEVICE_CHOICE_DOCUMENT)).toEqual({
      id: "c".repeat(64),
      label: "Bike",
      savedAtWallMs: 1_700_000_000_123,
    });
    await expect(remembered.load("local")).resolves.toEqual({ id: "c".repeat(64), label: "Bike" });
    await remembered.clear("local");
    await expect(remembered.load("local")).resolves.toBeUndefined();
  });

  it.each(["account", "", "LOCAL"])("scope %j is refused by every call", async (scope) => {
    const { port, docs } = memoryPartition();
    const remembered = createRememberedDevicePort(port, () => 0);
    const text = "Device choice requires local scope.";
    await expect(remembered.load(scope)).rejects.toThrow(text);
    await expect(remembered.save(scope, { id: "x", label: "y" })).rejects.toThrow(text);
    await expect(remembered.clear(scope)).rejects.toThrow(text);
    expect(docs.size).toBe(0);
  });

  it.each([
    ["load", "Device choice could not be read."],
    ["save", "Device choice could not be saved."],
    ["clear", "Device choice could not be cleared."],
  ] as const)("a failed %s answers its own text", async (op, text) => {
    const { port, state } = memoryPartition();
    const remembered = createRememberedDevicePort(port, () => 0);
    state.failing = true;
    const run = {
      load: () => remembered.load("local"),
      save: () => remembered.save("local", { id: "x", label: "y" }),
      clear: () => remembered.clear("local"),
    }[op];
    await expect(run()).rejects.toThrow(text);
  });

  it.each([
    ["a string", "bike"],
    ["a missing label", { id: "x", savedAtWallMs: 1 }],
    ["an extra key", { id: "x", label: "y", savedAtWallMs: 1, scope: "local" }],
    ["a negative time", { id: "x", label: "y", savedAtWallMs: -1 }],
    ["a fractional time", { id: "x", label: "y", savedAtWallMs: 1.5 }],
    ["a numeric id", { id: 7, label: "y", savedAtWallMs: 1 }],
  ])("a stored payload with %s does not load", async (_name, payload) => {
    const { port, docs } = memoryPartition();
    docs.set(DEVICE_CHOICE_DOCUMENT, payload);
    await expect(createRememberedDevicePort(port, () => 0).load("local")).rejects.toThrow(
      "Device choice could not be read.",
    );
  });
});
