import { describe, expect, it } from "vitest";
import { ensureRandomUuid, uuidFromBytes, type RandomSource } from "./ensure-random-uuid";

function sourceFilling(fill: (i: number) => number): RandomSource {
  return {
    getRandomValues(array: Uint8Array<ArrayBuffer>) {
      array.forEach((_v, i) => (array[i] = fill(i)));
      return array;
    },
  };
}

describe("ensureRandomUuid", () => {
  it.each([
    ["all zero", () => 0, "00000000-0000-4000-8000-000000000000"],
    ["all ones", () => 0xff, "ffffffff-ffff-4fff-bfff-ffffffffffff"],
    ["counting", (i: number) => i, "00010203-0405-4607-8809-0a0b0c0d0e0f"],
    [
      "version and variant bits already odd",
      (i: number) => (i === 6 ? 0x3a : i === 8 ? 0x55 : 0x10),
      "10101010-1010-4a10-9510-101010101010",
    ],
  ])("%s bytes give %s", (_name, fill, expected) => {
    const source = sourceFilling(fill);
    ensureRandomUuid(source);
    expect((source.randomUUID as () => string)()).toBe(expected);
  });

  it("writes version 4 and an RFC variant into every generated text", () => {
    const source: RandomSource = {
      getRandomValues: (array: Uint8Array<ArrayBuffer>) => globalThis.crypto.getRandomValues(array),
    };
    ensureRandomUuid(source);
    for (let i = 0; i < 200; i += 1) {
      const text = (source.randomUUID as () => string)();
      expect(text).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
  });

  it("leaves an existing generator untouched", () => {
    const existing = () => "existing";
    const source = { ...sourceFilling(() => 0), randomUUID: existing };
    ensureRandomUuid(source);
    expect(source.randomUUID).toBe(existing);
  });

  it("does not change the caller's bytes", () => {
    const bytes = new Uint8Array(16).fill(0xff);
    uuidFromBytes(bytes);
    expect([...bytes]).toEqual(new Array(16).fill(0xff));
  });
});
