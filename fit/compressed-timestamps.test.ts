import { describe, expect, it } from "vitest";
import { encodeFitMessages } from "./codec";
import { expandCompressedTimestamps } from "./compressed-timestamps";
import { FIT_EPOCH_MS } from "./fit-time";
import {
  FitAssembler,
  UINT16,
  UINT32,
  UINT8,
  compressedTimestampFile,
} from "./testing/fit-assembler";
import { crc16Arc } from "./testing/fit-bytes";
import { expectSoundFit } from "./testing/sound-fit";

const S = 1_136_534_400; // low 5 bits: 0
const crc = crc16Arc;
const secondsOf = (value: unknown) =>
  value instanceof Date ? (value.getTime() - FIT_EPOCH_MS) / 1000 : null;

async function expandedRecords(bytes: Uint8Array) {
  const expanded = expandCompressedTimestamps(bytes, crc);
  expect(expanded).not.toBeNull();
  const { sdk, parser } = await expectSoundFit(expanded!);
  const records = sdk.filter((m) => m.mesgNum === 20).map((m) => m.fields);
  // The independent decoder reads compressed headers itself: both must agree.
  expect(parser.records?.map((r) => secondsOf(r.timestamp))).toEqual(
    records.map((r) => secondsOf(r.timestamp)),
  );
  return records.map((r) => {
    const t = secondsOf(r.timestamp);
    return { t: t === null ? null : t - S, ...r, timestamp: undefined } as Record<string, unknown>;
  });
}

describe("expandCompressedTimestamps", () => {
  it("answers the very input when no header is compressed", () => {
    const plain = encodeFitMessages([
      { mesgNum: 0, fields: { type: 4 } },
      { mesgNum: 20, fields: { timestamp: S, power: 100 } },
    ]);
    expect(expandCompressedTimestamps(plain, crc)).toBe(plain);
  });

  it("gives a compressed record its time and keeps the messages after it", async () => {
    expect(await expandedRecords(compressedTimestampFile(S))).toEqual([
      { t: 0, power: 180, timestamp: undefined },
      { t: 5, power: 190, timestamp: undefined },
    ]);
  });

  it("rolls over 32 s when the offset is below the last time's low bits", async () => {
    const bytes = new FitAssembler()
      .define(0, 20, [
        [253, 4, UINT32],
        [7, 2, UINT16],
      ])
      .data(0, [
        [S + 30, 4],
        [100, 2],
      ])
      .define(1, 20, [[7, 2, UINT16]])
      .compressed(1, 2, [[101, 2]])
      .compressed(1, 3, [[102, 2]])
      .compressed(1, 3, [[103, 2]])
      .file();
    expect((await expandedRecords(bytes)).map((r) => [r.t, r.power])).toEqual([
      [30, 100],
      [34, 101],
      [35, 102],
      [35, 103],
    ]);
  });

  it("writes the original definition again before a normal message of the same local number", async () => {
    const bytes = new FitAssembler()
      .define(0, 20, [
        [253, 4, UINT32],
        [3, 1, UINT8],
      ])
      .data(0, [
        [S, 4],
        [120, 1],
      ])
      .define(1, 20, [[3, 1, UINT8]])
      .compressed(1, 2, [[122, 1]])
      .data(1, [[123, 1]])
      .compressed(1, 4, [[124, 1]])
      .file();
    expect((await expandedRecords(bytes)).map((r) => [r.t, r.heartRate])).toEqual([
      [0, 120],
      [2, 122],
      [null, 123],
      [4, 124],
    ]);
  });

  it("keeps developer data after the added timestamp", async () => {
    const bytes = new FitAssembler()
      .define(0, 207, [
        [1, 16, 0x0d],
        [3, 1, UINT8],
      ])
      .data(0, [
        [0, 16],
        [0, 1],
      ])
      .define(1, 206, [
        [0, 1, UINT8],
        [1, 1, UINT8],
        [2, 1, UINT8],
        [3, 8, 0x07],
      ])
      .data(1, [
        [0, 1],
        [0, 1],
        [0x84, 1],
        [0x6b726f57, 8],
      ])
      .define(2, 20, [[253, 4, UINT32]])
      .data(2, [[S, 4]])
      .define(3, 20, [[7, 2, UINT16]], [[0, 2, 0]])
      .compressed(3, 7, [
        [250, 2],
        [4242, 2],
      ])
      .file();
    const records = await expandedRecords(bytes);
    expect(records.map((r) => [r.t, r.power, r.developerFields])).toEqual([
      [0, undefined, undefined],
      [7, 250, { 0: 4242 }],
    ]);
  });

  it.each([
    [
      "a record cut short",
      new FitAssembler()
        .define(0, 20, [[7, 2, UINT16]])
        .raw(0x00, 0x01)
        .file(),
    ],
    [
      "a compressed record before any full time",
      new FitAssembler()
        .define(0, 20, [[7, 2, UINT16]])
        .compressed(0, 1, [[5, 2]])
        .file(),
    ],
    [
      "a compressed record of an undefined local message",
      new FitAssembler()
        .define(0, 20, [[253, 4, UINT32]])
        .data(0, [[S, 4]])
        .compressed(2, 1, [[5, 2]])
        .file(),
    ],
    ["a header shorter than 12 bytes", Uint8Array.from([8, 0, 0, 0, 0, 0, 0, 0, 0, 0])],
  ])("cannot walk %s", (_name, bytes) => {
    expect(expandCompressedTimestamps(bytes, crc)).toBeNull();
  });

  it("refuses to grow a file past its limit", () => {
    // Each one-byte record makes the definition of 200 fields be written again.
    const assembler = new FitAssembler()
      .define(0, 20, [[253, 4, UINT32]])
      .data(0, [[S, 4]])
      .define(
        1,
        20,
        Array.from({ length: 200 }, (_, i) => [i, 0, UINT8] as const),
      );
    for (let i = 0; i < 2000; i++) assembler.compressed(1, i, []).data(1, []);
    const bytes = assembler.file();
    expect(expandCompressedTimestamps(bytes, crc, 200_000)).toBeNull();
    expect(expandCompressedTimestamps(bytes, crc, 10_000_000)).not.toBeNull();
  });

  it("keeps a 12-byte header without CRC", async () => {
    const fourteen = compressedTimestampFile(S);
    const twelve = new Uint8Array(fourteen.length - 2);
    twelve.set(fourteen.subarray(0, 12));
    twelve[0] = 12;
    twelve.set(fourteen.subarray(14, fourteen.length - 2), 12);
    new DataView(twelve.buffer).setUint16(
      twelve.length - 2,
      crc16Arc(twelve, 0, twelve.length - 2),
      true,
    );
    const expanded = expandCompressedTimestamps(twelve, crc)!;
    expect(expanded[0]).toBe(12);
    const view = new DataView(expanded.buffer);
    expect(view.getUint32(4, true)).toBe(expanded.length - 14);
    expect(view.getUint16(expanded.length - 2, true)).toBe(
      crc16Arc(expanded, 0, expanded.length - 2),
    );
  });
});
