// Rewrites data messages with compressed timestamp headers into normal messages that carry their
// timestamp field, so a decoder that refuses compressed headers reads what devices write.
//
// FIT records inside a file's data section start with one header byte:
//   1ttooooo  compressed timestamp: local message tt (0-3), time offset ooooo (5 bits)
//   01d0llll  definition of local message llll; d set when developer fields follow
//   00000llll normal data message of local message llll
// A definition is: reserved, architecture (0 little-endian), global number (2 bytes), field count,
// then (number, size, base type) per field, then with d a count and (number, size, index) per
// developer field. A compressed message's time is the last full timestamp (field 253 of any
// message) with its low 5 bits replaced by the offset, rolling over 32 s when the offset is smaller.
//
// Each compressed message becomes a definition of its local message with field 253 added, then
// the message with its time; the original definition is written again before the next normal
// message of that local number. Sizes and CRCs of the file are made sound again.

const TIMESTAMP_FIELD = 253;
const UINT32_BASE_TYPE = 0x86;

export type Crc16 = (bytes: Uint8Array, start: number, end: number) => number;

interface Definition {
  readonly bytes: Uint8Array;
  readonly littleEndian: boolean;
  readonly fieldsSize: number;
  readonly developerSize: number;
  /** Offset of a 4-byte timestamp field inside the message's fields, or -1. */
  readonly timestampAt: number;
}

class Unwalkable extends Error {}

/** Expansion grows a file; past this it is refused rather than built. */
export const MAX_EXPANDED_BYTES = 12 * 1024 * 1024;

/**
 * The same file with compressed timestamp headers expanded; the very input when it has none;
 * null when its records cannot be walked or it would grow past `maxBytes` (the decoder then
 * reports the fault itself).
 */
export function expandCompressedTimestamps(
  bytes: Uint8Array,
  crc: Crc16,
  maxBytes = MAX_EXPANDED_BYTES,
): Uint8Array | null {
  try {
    const files: Uint8Array[] = [];
    let changed = false;
    let total = 0;
    let at = 0;
    while (at < bytes.length) {
      const file = expandOneFile(bytes, at, crc, maxBytes - total);
      total += file.bytes.length;
      changed ||= file.changed;
      files.push(file.bytes);
      at = file.end;
    }
    if (!changed) return bytes;
    const out = new Uint8Array(files.reduce((n, f) => n + f.length, 0));
    let offset = 0;
    for (const file of files) {
      out.set(file, offset);
      offset += file.length;
    }
    return out;
  } catch (error) {
    if (error instanceof Unwalkable) return null;
    throw error;
  }
}

function expandOneFile(
  bytes: Uint8Array,
  start: number,
  crc: Crc16,
  maxBytes: number,
): { bytes: Uint8Array; end: number; changed: boolean } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const need = (end: number) => {
    if (end > bytes.length) throw new Unwalkable();
  };
  need(start + 12);
  const headerSize = bytes[start]!;
  if (headerSize < 12) throw new Unwalkable();
  const dataSize = view.getUint32(start + 4, true);
  const dataStart = start + headerSize;
  const dataEnd = dataStart + dataSize;
  need(dataEnd + 2);

  const out: number[] = [];
  const copy = (from: number, to: number) => {
    for (let i = from; i < to; i++) out.push(bytes[i]!);
  };
  const definitions: (Definition | undefined)[] = [];
  const expandedNow: boolean[] = [];
  let lastTimestamp: number | null = null;
  let changed = false;
  let at = dataStart;

  const readTimestamp = (definition: Definition, fieldsAt: number) => {
    if (definition.timestampAt >= 0)
      lastTimestamp = view.getUint32(fieldsAt + definition.timestampAt, definition.littleEndian);
  };

  while (at < dataEnd) {
    if (out.length > maxBytes) throw new Unwalkable();
    const header = bytes[at]!;
    if (header & 0x80) {
      const local = (header >> 5) & 0x03;
      const definition = definitions[local];
      if (!definition || lastTimestamp === null) throw new Unwalkable();
      const body = at + 1;
      need(body + definition.fieldsSize + definition.developerSize);
      const offset = header & 0x1f;
      let timestamp: number = (lastTimestamp & ~0x1f) >>> 0;
      timestamp += offset < (lastTimestamp & 0x1f) ? offset + 0x20 : offset;
      timestamp >>>= 0;
      lastTimestamp = timestamp;
      changed = true;
      if (definition.timestampAt >= 0) {
        // Already timed by its own field: only the header changes.
        if (expandedNow[local]) out.push(...definition.bytes);
        expandedNow[local] = false;
        out.push(local);
        copy(body, body + definition.fieldsSize + definition.developerSize);
      } else {
        if (!expandedNow[local]) out.push(...withTimestampField(definition));
        expandedNow[local] = true;
        out.push(local);
        copy(body, body + definition.fieldsSize);
        const time = new DataView(new ArrayBuffer(4));
        time.setUint32(0, timestamp, definition.littleEndian);
        out.push(...new Uint8Array(time.buffer));
        copy(body + definition.fieldsSize, body + definition.fieldsSize + definition.developerSize);
      }
      at = body + definition.fieldsSize + definition.developerSize;
    } else if (header & 0x40) {
      const local = header & 0x0f;
      need(at + 6);
      const littleEndian = bytes[at + 2] === 0;
      const fieldCount = bytes[at + 5]!;
      let cursor = at + 6;
      need(cursor + fieldCount * 3);
      let fieldsSize = 0;
      let timestampAt = -1;
      for (let i = 0; i < fieldCount; i++, cursor += 3) {
        if (bytes[cursor] === TIMESTAMP_FIELD && bytes[cursor + 1] === 4) timestampAt = fieldsSize;
        fieldsSize += bytes[cursor + 1]!;
      }
      let developerSize = 0;
      if (header & 0x20) {
        need(cursor + 1);
        const developerCount = bytes[cursor]!;
        cursor += 1;
        need(cursor + developerCount * 3);
        for (let i = 0; i < developerCount; i++, cursor += 3) developerSize += bytes[cursor + 1]!;
      }
      const definition: Definition = {
        bytes: bytes.slice(at, cursor),
        littleEndian,
        fieldsSize,
        developerSize,
        timestampAt,
      };
      definitions[local] = definition;
      expandedNow[local] = false;
      out.push(...definition.bytes);
      at = cursor;
    } else {
      const local = header & 0x0f;
      const definition = definitions[local];
      if (!definition) throw new Unwalkable();
      const end = at + 1 + definition.fieldsSize + definition.developerSize;
      need(end);
      if (expandedNow[local]) out.push(...definition.bytes);
      expandedNow[local] = false;
      readTimestamp(definition, at + 1);
      copy(at, end);
      at = end;
    }
  }
  if (at !== dataEnd || out.length + headerSize + 2 > maxBytes) throw new Unwalkable();

  const end = dataEnd + 2;
  if (!changed) return { bytes: bytes.subarray(start, end), end, changed };
  const file = new Uint8Array(headerSize + out.length + 2);
  file.set(bytes.subarray(start, dataStart), 0);
  const fileView = new DataView(file.buffer);
  fileView.setUint32(4, out.length, true);
  if (headerSize >= 14 && fileView.getUint16(12, true) !== 0)
    fileView.setUint16(12, crc(file, 0, 12), true);
  file.set(out, headerSize);
  fileView.setUint16(file.length - 2, crc(file, 0, file.length - 2), true);
  return { bytes: file, end, changed };
}

/** The definition with a uint32 field 253 after its own fields. */
function withTimestampField(definition: Definition): number[] {
  const bytes = [...definition.bytes];
  const fieldCount = bytes[5]!;
  if (fieldCount === 255) throw new Unwalkable();
  const fieldsEnd = 6 + fieldCount * 3;
  bytes[5] = fieldCount + 1;
  bytes.splice(fieldsEnd, 0, TIMESTAMP_FIELD, 4, UINT32_BASE_TYPE);
  return bytes;
}
