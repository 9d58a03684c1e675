import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../../../tests/support/fake-local-store";
import { storeDependencies } from "../../../../tests/support/store-dependencies";
import { envelopeText, put, stored } from "../../../../tests/support/store-files";
import { documentPath } from "../../../../domain/documents/names";
import { openLocalStore } from "../../../../domain/documents/open-store";
import { ioFailure } from "../../../../domain/documents/failures";
import {
  createRememberedDevicePort,
  DEVICE_CHOICE_DOCUMENT,
  type DeviceChoiceDocuments,
} from "./remembered-device";

const TRAINER_ID = "c".repeat(64);

/** The real partition documents over the in-memory host store. */
async function partitionDocuments() {
  const store = new FakeLocalStore();
  const deps = storeDependencies(createFakeHost(store));
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error("open");
  const { partitionId, documents } = opened.partition;
  return { store, documents, partitionId, path: documentPath(partitionId, DEVICE_CHOICE_DOCUMENT) };
}

/** Partition documents whose every call answers a store failure, or throws. */
function failingDocuments(mode: "failure" | "throw"): DeviceChoiceDocuments {
  const answer = async () => {
    if (mode === "throw") throw new Error("bridge gone");
    return ioFailure("readText", "device-choice.json");
  };
  return { read: answer, write: answer, clear: answer } as DeviceChoiceDocuments;
}

describe("remembered trainer", () => {
  it("saves id, label and save time only, and loads id and label back", async () => {
    const { store, documents, path } = await partitionDocuments();
    const remembered = createRememberedDevicePort(documents, () => 1_700_000_000_123);
    await expect(remembered.load("local")).resolves.toBeUndefined();
    await remembered.save("local", {
      id: TRAINER_ID,
      label: "Bike",
      extra: "dropped",
    } as never);
    expect(stored(store, path)).toMatchObject({
      document: DEVICE_CHOICE_DOCUMENT,
      payload: { id: TRAINER_ID, label: "Bike", savedAtWallMs: 1_700_000_000_123 },
    });
    await expect(remembered.load("local")).resolves.toEqual({ id: TRAINER_ID, label: "Bike" });
    await remembered.clear("local");
    await expect(remembered.load("local")).resolves.toBeUndefined();
  });

  it.each(["account", "", "LOCAL"])("scope %j is refused by every call", async (scope) => {
    const { store, documents, path } = await partitionDocuments();
    const remembered = createRememberedDevicePort(documents, () => 0);
    const text = "Device choice requires local scope.";
    await expect(remembered.load(scope)).rejects.toThrow(text);
    await expect(remembered.save(scope, { id: "x", label: "y" })).rejects.toThrow(text);
    await expect(remembered.clear(scope)).rejects.toThrow(text);
    expect(stored(store, path)).toBeUndefined();
  });

  it.each([
    ["load", "Device choice could not be read."],
    ["save", "Device choice could not be saved."],
    ["clear", "Device choice could not be cleared."],
  ] as const)("a failed %s answers its own text", async (op, text) => {
    for (const mode of ["failure", "throw"] as const) {
      const remembered = createRememberedDevicePort(failingDocuments(mode), () => 0);
      const run = {
        load: () => remembered.load("local"),
        save: () => remembered.save("local", { id: "x", label: "y" }),
        clear: () => remembered.clear("local"),
      }[op];
      await expect(run()).rejects.toThrow(text);
    }
  });

  it.each([
    ["a string", "bike"],
    ["a missing label", { id: "x", savedAtWallMs: 1 }],
    ["an extra key", { id: "x", label: "y", savedAtWallMs: 1, scope: "local" }],
    ["a negative time", { id: "x", label: "y", savedAtWallMs: -1 }],
    ["a fractional time", { id: "x", label: "y", savedAtWallMs: 1.5 }],
    ["a numeric id", { id: 7, label: "y", savedAtWallMs: 1 }],
  ])("a stored payload with %s does not load", async (_name, payload) => {
    const { store, documents, partitionId, path } = await partitionDocuments();
    put(store, path, envelopeText({ document: DEVICE_CHOICE_DOCUMENT, partitionId, payload }));
    await expect(createRememberedDevicePort(documents, () => 0).load("local")).rejects.toThrow(
      "Device choice could not be read.",
    );
  });
});
