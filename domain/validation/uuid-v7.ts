// UUID version 7 over injected clock and randomness: 48 bits of unix milliseconds, then 74 random
// bits around the version and variant. Ids of the same millisecond are not ordered among themselves.

export interface UuidV7Ports {
  readonly nowMs: () => number;
  readonly randomBytes: (count: number) => ArrayLike<number>;
}

const MAX_48_BIT = 281_474_976_710_655;
const TWO_POW_32 = 4_294_967_296;

export function createUuidV7({ nowMs, randomBytes }: UuidV7Ports): string {
  const now = nowMs();
  if (typeof now !== "number" || !Number.isFinite(now) || now < 0 || now > MAX_48_BIT) {
    throw new TypeError("nowMs() must return a finite unix millisecond timestamp within 48 bits");
  }
  const t = Math.trunc(now);
  const random = randomBytes(10);
  if (random == null || random.length !== 10) {
    throw new TypeError("randomBytes(10) must return exactly 10 bytes");
  }
  const bytes = new Uint8Array(16);
  const high = Math.floor(t / TWO_POW_32);
  const low = t % TWO_POW_32;
  bytes[0] = high >>> 8;
  bytes[1] = high;
  bytes[2] = low >>> 24;
  bytes[3] = low >>> 16;
  bytes[4] = low >>> 8;
  bytes[5] = low;
  bytes[6] = 0x70 | (random[0]! & 0x0f);
  bytes[7] = random[1]!;
  bytes[8] = 0x80 | (random[2]! & 0x3f);
  for (let i = 3; i < 10; i++) bytes[i + 6] = random[i]!;
  let hex = "";
  for (const byte of bytes) hex += byte.toString(16).padStart(2, "0");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
