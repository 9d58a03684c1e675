// A random version 4 UUID generator for pages whose crypto object has none.

export interface RandomSource {
  getRandomValues(array: Uint8Array<ArrayBuffer>): Uint8Array;
  randomUUID?: unknown;
}

export function uuidFromBytes(bytes: Uint8Array): string {
  const b = Uint8Array.from(bytes);
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const hex = Array.from(b, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return [
    hex.slice(0, 8),
    hex.slice(8, 12),
    hex.slice(12, 16),
    hex.slice(16, 20),
    hex.slice(20, 32),
  ].join("-");
}

export function ensureRandomUuid(source: RandomSource): void {
  if (typeof source.randomUUID === "function") return;
  Object.defineProperty(source, "randomUUID", {
    value: () => uuidFromBytes(source.getRandomValues(new Uint8Array(16))),
    writable: true,
    configurable: true,
    enumerable: false,
  });
}
