import { describe, expect, it } from "vitest";
import { parseUuidV7 } from "./identifiers";
import { createUuidV7 } from "./uuid-v7";

const bytes =
  (...values: number[]) =>
  () =>
    Uint8Array.from(values);
const ZEROS = bytes(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

describe("createUuidV7", () => {
  it.each([
    [0, ZEROS, "00000000-0000-7000-8000-000000000000"],
    // Version and variant bits masked over the random bytes; every byte in its own position.
    [
      0x0123456789ab,
      bytes(0xf2, 0x34, 0xd6, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22),
      "01234567-89ab-7234-9678-9abcdef01122",
    ],
    [
      2 ** 48 - 1,
      bytes(255, 255, 255, 255, 255, 255, 255, 255, 255, 255),
      "ffffffff-ffff-7fff-bfff-ffffffffffff",
    ],
    [1700000000123.9, ZEROS, "018bcfe5-687b-7000-8000-000000000000"],
  ])("time %d", (time, random, expected) => {
    const id = createUuidV7({ nowMs: () => time, randomBytes: random });
    expect(id).toBe(expected);
    expect(parseUuidV7(id).ok).toBe(true);
  });

  it("asks for exactly ten random bytes", () => {
    const asked: number[] = [];
    createUuidV7({
      nowMs: () => 1,
      randomBytes: (n) => {
        asked.push(n);
        return new Uint8Array(n);
      },
    });
    expect(asked).toEqual([10]);
  });

  const timeError = new TypeError(
    "nowMs() must return a finite unix millisecond timestamp within 48 bits",
  );
  it.each([2 ** 48, -1, NaN, Infinity])("refuses the time %d", (time) => {
    expect(() => createUuidV7({ nowMs: () => time, randomBytes: ZEROS })).toThrow(timeError);
  });

  it.each([9, 11])("refuses %d random bytes", (count) => {
    expect(() =>
      createUuidV7({ nowMs: () => 0, randomBytes: () => new Uint8Array(count) }),
    ).toThrow(new TypeError("randomBytes(10) must return exactly 10 bytes"));
  });
});
