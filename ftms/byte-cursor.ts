// Little-endian reads over a payload. A short read answers "truncated" and leaves the offset.
import { fail, ok, type Result } from "./result";

export class ByteCursor {
  private offset = 0;

  constructor(private readonly bytes: Uint8Array) {}

  remaining(): number {
    return this.bytes.length - this.offset;
  }

  /** The bytes not read yet, copied. */
  rest(): number[] {
    return Array.from(this.bytes.subarray(this.offset));
  }

  readU8(path: string): Result<number> {
    return this.read(path, 1, (at) => this.bytes[at]!);
  }

  readU16(path: string): Result<number> {
    return this.read(path, 2, (at) => this.bytes[at]! | (this.bytes[at + 1]! << 8));
  }

  readS16(path: string): Result<number> {
    return this.read(path, 2, (at) => {
      const raw = this.bytes[at]! | (this.bytes[at + 1]! << 8);
      return raw >= 0x8000 ? raw - 0x10000 : raw;
    });
  }

  readU24(path: string): Result<number> {
    return this.read(
      path,
      3,
      (at) => this.bytes[at]! | (this.bytes[at + 1]! << 8) | (this.bytes[at + 2]! << 16),
    );
  }

  readU32(path: string): Result<number> {
    return this.read(
      path,
      4,
      (at) =>
        (this.bytes[at]! |
          (this.bytes[at + 1]! << 8) |
          (this.bytes[at + 2]! << 16) |
          (this.bytes[at + 3]! << 24)) >>>
        0,
    );
  }

  private read(path: string, size: number, decode: (at: number) => number): Result<number> {
    const left = this.remaining();
    if (left < size) return fail(path, "truncated", `expected ${size} byte(s), found ${left}`);
    const value = decode(this.offset);
    this.offset += size;
    return ok(value);
  }
}

export function writeU8(v: number): Uint8Array {
  return Uint8Array.of(v & 0xff);
}

export function writeS16LE(v: number): Uint8Array {
  const raw = v & 0xffff;
  return Uint8Array.of(raw & 0xff, raw >> 8);
}
