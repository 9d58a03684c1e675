// A byte-level view of FIT files of our own, independent of both decoders: CRC-16/ARC, the
// 14-byte header and its checks, and framing of hand-made data records into a whole file.

/** CRC-16/ARC (reflected polynomial 0xA001, initial value 0). */
export function crc16Arc(bytes: Uint8Array, start = 0, end = bytes.length): number {
  let crc = 0;
  for (let i = start; i < end; i++) {
    crc ^= bytes[i]!;
    for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

/** Every way the file breaks the FIT framing; empty for a sound file. */
export function framingProblems(bytes: Uint8Array): string[] {
  const problems: string[] = [];
  if (bytes.length < 16) return ["shorter than a header and a CRC"];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes[0] !== 14) problems.push(`header size ${bytes[0]}`);
  if (String.fromCharCode(...bytes.subarray(8, 12)) !== ".FIT") problems.push("no .FIT signature");
  if (view.getUint32(4, true) !== bytes.length - 16) problems.push("data size");
  if (view.getUint16(12, true) !== crc16Arc(bytes, 0, 12)) problems.push("header CRC");
  if (view.getUint16(bytes.length - 2, true) !== crc16Arc(bytes, 0, bytes.length - 2))
    problems.push("file CRC");
  return problems;
}

/** A whole FIT file around the given data records, with correct sizes and CRCs. */
export function framedFit(data: Uint8Array): Uint8Array {
  const bytes = new Uint8Array(14 + data.length + 2);
  const view = new DataView(bytes.buffer);
  bytes[0] = 14;
  bytes[1] = 0x20;
  view.setUint16(2, 2222, true);
  view.setUint32(4, data.length, true);
  bytes.set([0x2e, 0x46, 0x49, 0x54], 8);
  view.setUint16(12, crc16Arc(bytes, 0, 12), true);
  bytes.set(data, 14);
  view.setUint16(14 + data.length, crc16Arc(bytes, 0, 14 + data.length), true);
  return bytes;
}

/** The same file with its file CRC recomputed (after a deliberate edit of the data). */
export function withFixedCrc(bytes: Uint8Array): Uint8Array {
  const copy = bytes.slice();
  new DataView(copy.buffer).setUint16(copy.length - 2, crc16Arc(copy, 0, copy.length - 2), true);
  return copy;
}
