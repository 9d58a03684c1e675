import { createHash } from "node:crypto";
import fc from "fast-check";
import { afterEach, describe, expect, it, vi } from "vitest";
import { sha256Bytes, sha256Text, utf8Bytes } from "./sha256";

const nodeDigest = (data: Uint8Array | string) => createHash("sha256").update(data).digest("hex");

describe("sha256", () => {
  it("matches the published vectors", () => {
    expect(sha256Text("")).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    expect(sha256Text("abc")).toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });

  it("matches node:crypto for every length around the padding edges", () => {
    for (let length = 0; length <= 200; length++) {
      const data = Uint8Array.from({ length }, (_, i) => (i * 37 + length) & 0xff);
      expect(sha256Bytes(data), `length ${length}`).toBe(nodeDigest(data));
    }
  });

  it("matches node:crypto over a buffer of several MiB", () => {
    const data = new Uint8Array(5 * 1024 * 1024 + 13);
    for (let i = 0; i < data.length; i++) data[i] = (i * 2654435761) >>> 24;
    expect(sha256Bytes(data)).toBe(nodeDigest(data));
  });

  it("hashes only the bytes of a view, not its whole buffer", () => {
    const buffer = Uint8Array.from([9, 1, 2, 3, 9]);
    expect(sha256Bytes(buffer.subarray(1, 4))).toBe(nodeDigest(Uint8Array.from([1, 2, 3])));
  });

  it("matches node:crypto on random bytes", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), (data) => {
        expect(sha256Bytes(data)).toBe(nodeDigest(data));
      }),
    );
  });

  it("matches node:crypto on random strings, lone surrogates included", () => {
    const units = fc.oneof(
      fc.integer({ min: 0, max: 0xffff }),
      fc.integer({ min: 0xd800, max: 0xdfff }),
      fc.integer({ min: 0, max: 0x7f }),
    );
    const text = fc.array(units, { maxLength: 120 }).map((list) => String.fromCharCode(...list));
    fc.assert(
      fc.property(fc.oneof(text, fc.string({ unit: "binary" })), (value) => {
        const encoded = new TextEncoder().encode(value);
        expect(utf8Bytes(value)).toEqual(encoded);
        expect(sha256Text(value)).toBe(nodeDigest(encoded));
      }),
    );
  });
});

describe("UTF-8 walk", () => {
  it.each([
    ["ASCII", "a~", [0x61, 0x7e]],
    ["two bytes", "é\u07ff", [0xc3, 0xa9, 0xdf, 0xbf]],
    ["three bytes", "€\uffff", [0xe2, 0x82, 0xac, 0xef, 0xbf, 0xbf]],
    ["a surrogate pair", "😀", [0xf0, 0x9f, 0x98, 0x80]],
    ["a lone high surrogate before a letter", "\ud83da", [0xef, 0xbf, 0xbd, 0x61]],
    ["a lone low surrogate", "\ude00", [0xef, 0xbf, 0xbd]],
    ["a high surrogate at the end", "a\ud800", [0x61, 0xef, 0xbf, 0xbd]],
    [
      "two high surrogates then a low one",
      "\ud800\ud83d\ude00",
      [0xef, 0xbf, 0xbd, 0xf0, 0x9f, 0x98, 0x80],
    ],
  ])("%s", (_name, text, expected) => {
    expect(Array.from(utf8Bytes(text))).toEqual(expected);
  });

  it("hashes texts beyond the reused buffer and after it correctly", () => {
    const long = "é😀\ud800a".repeat(120_000);
    expect(sha256Text(long)).toBe(nodeDigest(new TextEncoder().encode(long)));
    expect(sha256Text("abc")).toBe(nodeDigest("abc"));
  });

  it("hashes a lone surrogate like U+FFFD", () => {
    expect(sha256Text("\ud800")).toBe(sha256Text("\ufffd"));
  });
});

describe("without a platform text encoder", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it("hashes texts through the UTF-8 walk alike", async () => {
    vi.stubGlobal("TextEncoder", undefined);
    vi.resetModules();
    const walked = await import("./sha256");
    vi.unstubAllGlobals();
    const encoder = new TextEncoder();
    for (const text of ["", "abc", "é\u07ff€😀", "\ud83da\ude00", "x".repeat(70) + "\ud800"]) {
      expect(walked.sha256Text(text)).toBe(nodeDigest(encoder.encode(text)));
    }
  });
});
