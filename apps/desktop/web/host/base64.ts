// Standard padded base64 for the file-system port's binary requests.
const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const VALUES = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALUES[ALPHABET.charCodeAt(i)] = i;
const SHAPE = /^[A-Za-z0-9+/]*={0,2}$/;
// Strings are built a slice at a time so a 24 MiB file never makes one giant argument list.
const CHUNK = 0x8000;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  let line: number[] = [];
  const flush = () => {
    parts.push(String.fromCharCode(...line));
    line = [];
  };
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    line.push(
      ALPHABET.charCodeAt(n >> 18),
      ALPHABET.charCodeAt((n >> 12) & 63),
      ALPHABET.charCodeAt((n >> 6) & 63),
      ALPHABET.charCodeAt(n & 63),
    );
    if (line.length >= CHUNK) flush();
  }
  const rest = bytes.length - i;
  if (rest > 0) {
    const n = (bytes[i]! << 16) | (rest === 2 ? bytes[i + 1]! << 8 : 0);
    line.push(ALPHABET.charCodeAt(n >> 18), ALPHABET.charCodeAt((n >> 12) & 63));
    line.push(rest === 2 ? ALPHABET.charCodeAt((n >> 6) & 63) : 61, 61);
  }
  flush();
  return parts.join("");
}

/** Decodes padded base64; the unused low bits of the last character are ignored. */
export function base64ToBytes(text: string): Uint8Array {
  if (text.length % 4 !== 0 || !SHAPE.test(text)) throw new TypeError("Invalid base64 payload.");
  const pad = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - pad);
  let at = 0;
  for (let i = 0; i < text.length; i += 4) {
    const a = VALUES[text.charCodeAt(i)]!;
    const b = VALUES[text.charCodeAt(i + 1)]!;
    const c = text[i + 2] === "=" ? 0 : VALUES[text.charCodeAt(i + 2)]!;
    const d = text[i + 3] === "=" ? 0 : VALUES[text.charCodeAt(i + 3)]!;
    const n = (a << 18) | (b << 12) | (c << 6) | d;
    out[at++] = n >> 16;
    if (at < out.length) out[at++] = (n >> 8) & 255;
    if (at < out.length) out[at++] = n & 255;
  }
  return out;
}
