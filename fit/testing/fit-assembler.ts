// Hand-assembled FIT data records, for files no encoder writes (compressed timestamp headers).
import { framedFit } from "./fit-bytes";

export type FieldSpec = readonly [number: number, size: number, baseType: number];

export class FitAssembler {
  private readonly out: number[] = [];

  define(
    local: number,
    global: number,
    fields: readonly FieldSpec[],
    developer: readonly FieldSpec[] = [],
  ): this {
    this.out.push(
      0x40 | (developer.length > 0 ? 0x20 : 0) | local,
      0,
      0,
      global & 0xff,
      global >> 8,
      fields.length,
    );
    for (const field of fields) this.out.push(...field);
    if (developer.length > 0) {
      this.out.push(developer.length);
      for (const field of developer) this.out.push(...field);
    }
    return this;
  }

  /** A normal data message; values are little-endian unsigned integers of the given sizes. */
  data(local: number, values: readonly [value: number, size: number][]): this {
    this.out.push(local);
    return this.values(values);
  }

  /** A data message timed by its header: the last full timestamp's low 5 bits become `offset`. */
  compressed(
    local: number,
    offset: number,
    values: readonly [value: number, size: number][],
  ): this {
    this.out.push(0x80 | (local << 5) | (offset & 0x1f));
    return this.values(values);
  }

  raw(...bytes: number[]): this {
    this.out.push(...bytes);
    return this;
  }

  file(): Uint8Array {
    return framedFit(new Uint8Array(this.out));
  }

  private values(values: readonly [number, number][]): this {
    for (const [value, size] of values)
      for (let i = 0; i < size; i++) this.out.push(Math.floor(value / 256 ** i) & 0xff);
    return this;
  }
}

export const UINT8 = 0x02;
export const ENUM = 0x00;
export const UINT16 = 0x84;
export const UINT32 = 0x86;

/**
 * A device file whose second record is timed by a compressed header, 5 s after the first; then a
 * cycling session of 5 s starting with the first record.
 */
export function compressedTimestampFile(start: number): Uint8Array {
  return new FitAssembler()
    .define(0, 0, [[0, 1, ENUM]])
    .data(0, [[4, 1]])
    .define(1, 20, [
      [253, 4, UINT32],
      [7, 2, UINT16],
    ])
    .data(1, [
      [start, 4],
      [180, 2],
    ])
    .define(2, 20, [[7, 2, UINT16]])
    .compressed(2, (start + 5) & 0x1f, [[190, 2]])
    .define(3, 18, [
      [253, 4, UINT32],
      [2, 4, UINT32],
      [8, 4, UINT32],
      [5, 1, ENUM],
    ])
    .data(3, [
      [start + 5, 4],
      [start, 4],
      [5000, 4],
      [2, 1],
    ])
    .file();
}
