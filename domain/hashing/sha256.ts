// Synchronous SHA-256 over whole buffers (FIT files, journal texts, canonical payloads), with
// 32-bit arithmetic and no platform digest service.

const K = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);

const INITIAL = [
  0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
];

/** Compresses every whole 64-byte block of `bytes` from `offset` up to `end` into `state`. */
function compress(state: Int32Array, bytes: Uint8Array, offset: number, end: number) {
  let h0 = state[0]!,
    h1 = state[1]!,
    h2 = state[2]!,
    h3 = state[3]!;
  let h4 = state[4]!,
    h5 = state[5]!,
    h6 = state[6]!,
    h7 = state[7]!;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let p = offset; p + 64 <= end; p += 64) {
    let a = h0,
      b = h1,
      c = h2,
      d = h3,
      e = h4,
      f = h5,
      g = h6,
      h = h7,
      t1 = 0;
    let w0 = view.getInt32(p + 0);
    let w1 = view.getInt32(p + 4);
    let w2 = view.getInt32(p + 8);
    let w3 = view.getInt32(p + 12);
    let w4 = view.getInt32(p + 16);
    let w5 = view.getInt32(p + 20);
    let w6 = view.getInt32(p + 24);
    let w7 = view.getInt32(p + 28);
    let w8 = view.getInt32(p + 32);
    let w9 = view.getInt32(p + 36);
    let w10 = view.getInt32(p + 40);
    let w11 = view.getInt32(p + 44);
    let w12 = view.getInt32(p + 48);
    let w13 = view.getInt32(p + 52);
    let w14 = view.getInt32(p + 56);
    let w15 = view.getInt32(p + 60);
    for (let r = 0; r < 64; r += 16) {
      if (r > 0) {
        w0 =
          (((((w0 + (((w1 >>> 7) | (w1 << 25)) ^ ((w1 >>> 18) | (w1 << 14)) ^ (w1 >>> 3))) | 0) +
            w9) |
            0) +
            (((w14 >>> 17) | (w14 << 15)) ^ ((w14 >>> 19) | (w14 << 13)) ^ (w14 >>> 10))) |
          0;
        w1 =
          (((((w1 + (((w2 >>> 7) | (w2 << 25)) ^ ((w2 >>> 18) | (w2 << 14)) ^ (w2 >>> 3))) | 0) +
            w10) |
            0) +
            (((w15 >>> 17) | (w15 << 15)) ^ ((w15 >>> 19) | (w15 << 13)) ^ (w15 >>> 10))) |
          0;
        w2 =
          (((((w2 + (((w3 >>> 7) | (w3 << 25)) ^ ((w3 >>> 18) | (w3 << 14)) ^ (w3 >>> 3))) | 0) +
            w11) |
            0) +
            (((w0 >>> 17) | (w0 << 15)) ^ ((w0 >>> 19) | (w0 << 13)) ^ (w0 >>> 10))) |
          0;
        w3 =
          (((((w3 + (((w4 >>> 7) | (w4 << 25)) ^ ((w4 >>> 18) | (w4 << 14)) ^ (w4 >>> 3))) | 0) +
            w12) |
            0) +
            (((w1 >>> 17) | (w1 << 15)) ^ ((w1 >>> 19) | (w1 << 13)) ^ (w1 >>> 10))) |
          0;
        w4 =
          (((((w4 + (((w5 >>> 7) | (w5 << 25)) ^ ((w5 >>> 18) | (w5 << 14)) ^ (w5 >>> 3))) | 0) +
            w13) |
            0) +
            (((w2 >>> 17) | (w2 << 15)) ^ ((w2 >>> 19) | (w2 << 13)) ^ (w2 >>> 10))) |
          0;
        w5 =
          (((((w5 + (((w6 >>> 7) | (w6 << 25)) ^ ((w6 >>> 18) | (w6 << 14)) ^ (w6 >>> 3))) | 0) +
            w14) |
            0) +
            (((w3 >>> 17) | (w3 << 15)) ^ ((w3 >>> 19) | (w3 << 13)) ^ (w3 >>> 10))) |
          0;
        w6 =
          (((((w6 + (((w7 >>> 7) | (w7 << 25)) ^ ((w7 >>> 18) | (w7 << 14)) ^ (w7 >>> 3))) | 0) +
            w15) |
            0) +
            (((w4 >>> 17) | (w4 << 15)) ^ ((w4 >>> 19) | (w4 << 13)) ^ (w4 >>> 10))) |
          0;
        w7 =
          (((((w7 + (((w8 >>> 7) | (w8 << 25)) ^ ((w8 >>> 18) | (w8 << 14)) ^ (w8 >>> 3))) | 0) +
            w0) |
            0) +
            (((w5 >>> 17) | (w5 << 15)) ^ ((w5 >>> 19) | (w5 << 13)) ^ (w5 >>> 10))) |
          0;
        w8 =
          (((((w8 + (((w9 >>> 7) | (w9 << 25)) ^ ((w9 >>> 18) | (w9 << 14)) ^ (w9 >>> 3))) | 0) +
            w1) |
            0) +
            (((w6 >>> 17) | (w6 << 15)) ^ ((w6 >>> 19) | (w6 << 13)) ^ (w6 >>> 10))) |
          0;
        w9 =
          (((((w9 + (((w10 >>> 7) | (w10 << 25)) ^ ((w10 >>> 18) | (w10 << 14)) ^ (w10 >>> 3))) |
            0) +
            w2) |
            0) +
            (((w7 >>> 17) | (w7 << 15)) ^ ((w7 >>> 19) | (w7 << 13)) ^ (w7 >>> 10))) |
          0;
        w10 =
          (((((w10 + (((w11 >>> 7) | (w11 << 25)) ^ ((w11 >>> 18) | (w11 << 14)) ^ (w11 >>> 3))) |
            0) +
            w3) |
            0) +
            (((w8 >>> 17) | (w8 << 15)) ^ ((w8 >>> 19) | (w8 << 13)) ^ (w8 >>> 10))) |
          0;
        w11 =
          (((((w11 + (((w12 >>> 7) | (w12 << 25)) ^ ((w12 >>> 18) | (w12 << 14)) ^ (w12 >>> 3))) |
            0) +
            w4) |
            0) +
            (((w9 >>> 17) | (w9 << 15)) ^ ((w9 >>> 19) | (w9 << 13)) ^ (w9 >>> 10))) |
          0;
        w12 =
          (((((w12 + (((w13 >>> 7) | (w13 << 25)) ^ ((w13 >>> 18) | (w13 << 14)) ^ (w13 >>> 3))) |
            0) +
            w5) |
            0) +
            (((w10 >>> 17) | (w10 << 15)) ^ ((w10 >>> 19) | (w10 << 13)) ^ (w10 >>> 10))) |
          0;
        w13 =
          (((((w13 + (((w14 >>> 7) | (w14 << 25)) ^ ((w14 >>> 18) | (w14 << 14)) ^ (w14 >>> 3))) |
            0) +
            w6) |
            0) +
            (((w11 >>> 17) | (w11 << 15)) ^ ((w11 >>> 19) | (w11 << 13)) ^ (w11 >>> 10))) |
          0;
        w14 =
          (((((w14 + (((w15 >>> 7) | (w15 << 25)) ^ ((w15 >>> 18) | (w15 << 14)) ^ (w15 >>> 3))) |
            0) +
            w7) |
            0) +
            (((w12 >>> 17) | (w12 << 15)) ^ ((w12 >>> 19) | (w12 << 13)) ^ (w12 >>> 10))) |
          0;
        w15 =
          (((((w15 + (((w0 >>> 7) | (w0 << 25)) ^ ((w0 >>> 18) | (w0 << 14)) ^ (w0 >>> 3))) | 0) +
            w8) |
            0) +
            (((w13 >>> 17) | (w13 << 15)) ^ ((w13 >>> 19) | (w13 << 13)) ^ (w13 >>> 10))) |
          0;
      }
      t1 =
        (((((((h + (((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7)))) |
          0) +
          (g ^ (e & (f ^ g)))) |
          0) +
          K[r + 0]!) |
          0) +
          w0) |
        0;
      d = (d + t1) | 0;
      h =
        (((t1 + (((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10)))) |
          0) +
          ((a & b) | (c & (a | b)))) |
        0;
      t1 =
        (((((((g + (((d >>> 6) | (d << 26)) ^ ((d >>> 11) | (d << 21)) ^ ((d >>> 25) | (d << 7)))) |
          0) +
          (f ^ (d & (e ^ f)))) |
          0) +
          K[r + 1]!) |
          0) +
          w1) |
        0;
      c = (c + t1) | 0;
      g =
        (((t1 + (((h >>> 2) | (h << 30)) ^ ((h >>> 13) | (h << 19)) ^ ((h >>> 22) | (h << 10)))) |
          0) +
          ((h & a) | (b & (h | a)))) |
        0;
      t1 =
        (((((((f + (((c >>> 6) | (c << 26)) ^ ((c >>> 11) | (c << 21)) ^ ((c >>> 25) | (c << 7)))) |
          0) +
          (e ^ (c & (d ^ e)))) |
          0) +
          K[r + 2]!) |
          0) +
          w2) |
        0;
      b = (b + t1) | 0;
      f =
        (((t1 + (((g >>> 2) | (g << 30)) ^ ((g >>> 13) | (g << 19)) ^ ((g >>> 22) | (g << 10)))) |
          0) +
          ((g & h) | (a & (g | h)))) |
        0;
      t1 =
        (((((((e + (((b >>> 6) | (b << 26)) ^ ((b >>> 11) | (b << 21)) ^ ((b >>> 25) | (b << 7)))) |
          0) +
          (d ^ (b & (c ^ d)))) |
          0) +
          K[r + 3]!) |
          0) +
          w3) |
        0;
      a = (a + t1) | 0;
      e =
        (((t1 + (((f >>> 2) | (f << 30)) ^ ((f >>> 13) | (f << 19)) ^ ((f >>> 22) | (f << 10)))) |
          0) +
          ((f & g) | (h & (f | g)))) |
        0;
      t1 =
        (((((((d + (((a >>> 6) | (a << 26)) ^ ((a >>> 11) | (a << 21)) ^ ((a >>> 25) | (a << 7)))) |
          0) +
          (c ^ (a & (b ^ c)))) |
          0) +
          K[r + 4]!) |
          0) +
          w4) |
        0;
      h = (h + t1) | 0;
      d =
        (((t1 + (((e >>> 2) | (e << 30)) ^ ((e >>> 13) | (e << 19)) ^ ((e >>> 22) | (e << 10)))) |
          0) +
          ((e & f) | (g & (e | f)))) |
        0;
      t1 =
        (((((((c + (((h >>> 6) | (h << 26)) ^ ((h >>> 11) | (h << 21)) ^ ((h >>> 25) | (h << 7)))) |
          0) +
          (b ^ (h & (a ^ b)))) |
          0) +
          K[r + 5]!) |
          0) +
          w5) |
        0;
      g = (g + t1) | 0;
      c =
        (((t1 + (((d >>> 2) | (d << 30)) ^ ((d >>> 13) | (d << 19)) ^ ((d >>> 22) | (d << 10)))) |
          0) +
          ((d & e) | (f & (d | e)))) |
        0;
      t1 =
        (((((((b + (((g >>> 6) | (g << 26)) ^ ((g >>> 11) | (g << 21)) ^ ((g >>> 25) | (g << 7)))) |
          0) +
          (a ^ (g & (h ^ a)))) |
          0) +
          K[r + 6]!) |
          0) +
          w6) |
        0;
      f = (f + t1) | 0;
      b =
        (((t1 + (((c >>> 2) | (c << 30)) ^ ((c >>> 13) | (c << 19)) ^ ((c >>> 22) | (c << 10)))) |
          0) +
          ((c & d) | (e & (c | d)))) |
        0;
      t1 =
        (((((((a + (((f >>> 6) | (f << 26)) ^ ((f >>> 11) | (f << 21)) ^ ((f >>> 25) | (f << 7)))) |
          0) +
          (h ^ (f & (g ^ h)))) |
          0) +
          K[r + 7]!) |
          0) +
          w7) |
        0;
      e = (e + t1) | 0;
      a =
        (((t1 + (((b >>> 2) | (b << 30)) ^ ((b >>> 13) | (b << 19)) ^ ((b >>> 22) | (b << 10)))) |
          0) +
          ((b & c) | (d & (b | c)))) |
        0;
      t1 =
        (((((((h + (((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7)))) |
          0) +
          (g ^ (e & (f ^ g)))) |
          0) +
          K[r + 8]!) |
          0) +
          w8) |
        0;
      d = (d + t1) | 0;
      h =
        (((t1 + (((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10)))) |
          0) +
          ((a & b) | (c & (a | b)))) |
        0;
      t1 =
        (((((((g + (((d >>> 6) | (d << 26)) ^ ((d >>> 11) | (d << 21)) ^ ((d >>> 25) | (d << 7)))) |
          0) +
          (f ^ (d & (e ^ f)))) |
          0) +
          K[r + 9]!) |
          0) +
          w9) |
        0;
      c = (c + t1) | 0;
      g =
        (((t1 + (((h >>> 2) | (h << 30)) ^ ((h >>> 13) | (h << 19)) ^ ((h >>> 22) | (h << 10)))) |
          0) +
          ((h & a) | (b & (h | a)))) |
        0;
      t1 =
        (((((((f + (((c >>> 6) | (c << 26)) ^ ((c >>> 11) | (c << 21)) ^ ((c >>> 25) | (c << 7)))) |
          0) +
          (e ^ (c & (d ^ e)))) |
          0) +
          K[r + 10]!) |
          0) +
          w10) |
        0;
      b = (b + t1) | 0;
      f =
        (((t1 + (((g >>> 2) | (g << 30)) ^ ((g >>> 13) | (g << 19)) ^ ((g >>> 22) | (g << 10)))) |
          0) +
          ((g & h) | (a & (g | h)))) |
        0;
      t1 =
        (((((((e + (((b >>> 6) | (b << 26)) ^ ((b >>> 11) | (b << 21)) ^ ((b >>> 25) | (b << 7)))) |
          0) +
          (d ^ (b & (c ^ d)))) |
          0) +
          K[r + 11]!) |
          0) +
          w11) |
        0;
      a = (a + t1) | 0;
      e =
        (((t1 + (((f >>> 2) | (f << 30)) ^ ((f >>> 13) | (f << 19)) ^ ((f >>> 22) | (f << 10)))) |
          0) +
          ((f & g) | (h & (f | g)))) |
        0;
      t1 =
        (((((((d + (((a >>> 6) | (a << 26)) ^ ((a >>> 11) | (a << 21)) ^ ((a >>> 25) | (a << 7)))) |
          0) +
          (c ^ (a & (b ^ c)))) |
          0) +
          K[r + 12]!) |
          0) +
          w12) |
        0;
      h = (h + t1) | 0;
      d =
        (((t1 + (((e >>> 2) | (e << 30)) ^ ((e >>> 13) | (e << 19)) ^ ((e >>> 22) | (e << 10)))) |
          0) +
          ((e & f) | (g & (e | f)))) |
        0;
      t1 =
        (((((((c + (((h >>> 6) | (h << 26)) ^ ((h >>> 11) | (h << 21)) ^ ((h >>> 25) | (h << 7)))) |
          0) +
          (b ^ (h & (a ^ b)))) |
          0) +
          K[r + 13]!) |
          0) +
          w13) |
        0;
      g = (g + t1) | 0;
      c =
        (((t1 + (((d >>> 2) | (d << 30)) ^ ((d >>> 13) | (d << 19)) ^ ((d >>> 22) | (d << 10)))) |
          0) +
          ((d & e) | (f & (d | e)))) |
        0;
      t1 =
        (((((((b + (((g >>> 6) | (g << 26)) ^ ((g >>> 11) | (g << 21)) ^ ((g >>> 25) | (g << 7)))) |
          0) +
          (a ^ (g & (h ^ a)))) |
          0) +
          K[r + 14]!) |
          0) +
          w14) |
        0;
      f = (f + t1) | 0;
      b =
        (((t1 + (((c >>> 2) | (c << 30)) ^ ((c >>> 13) | (c << 19)) ^ ((c >>> 22) | (c << 10)))) |
          0) +
          ((c & d) | (e & (c | d)))) |
        0;
      t1 =
        (((((((a + (((f >>> 6) | (f << 26)) ^ ((f >>> 11) | (f << 21)) ^ ((f >>> 25) | (f << 7)))) |
          0) +
          (h ^ (f & (g ^ h)))) |
          0) +
          K[r + 15]!) |
          0) +
          w15) |
        0;
      e = (e + t1) | 0;
      a =
        (((t1 + (((b >>> 2) | (b << 30)) ^ ((b >>> 13) | (b << 19)) ^ ((b >>> 22) | (b << 10)))) |
          0) +
          ((b & c) | (d & (b | c)))) |
        0;
    }

    h0 = (h0 + a) | 0;
    h1 = (h1 + b) | 0;
    h2 = (h2 + c) | 0;
    h3 = (h3 + d) | 0;
    h4 = (h4 + e) | 0;
    h5 = (h5 + f) | 0;
    h6 = (h6 + g) | 0;
    h7 = (h7 + h) | 0;
  }
  state[0] = h0;
  state[1] = h1;
  state[2] = h2;
  state[3] = h3;
  state[4] = h4;
  state[5] = h5;
  state[6] = h6;
  state[7] = h7;
}

/** SHA-256 of the first `length` bytes of `bytes`, as 64 lowercase hex characters. */
function digestHex(bytes: Uint8Array, length: number): string {
  const state = new Int32Array(INITIAL);
  const whole = length - (length % 64);
  compress(state, bytes, 0, whole);
  // The tail: the remaining bytes, 0x80, zeros, then the length in bits as 64-bit big-endian.
  const rest = length - whole;
  const tail = new Uint8Array(rest < 56 ? 64 : 128);
  tail.set(bytes.subarray(whole, length));
  tail[rest] = 0x80;
  const bits = length * 8;
  const high = Math.floor(bits / 4_294_967_296);
  const low = bits >>> 0;
  const end = tail.length;
  tail[end - 8] = high >>> 24;
  tail[end - 7] = high >>> 16;
  tail[end - 6] = high >>> 8;
  tail[end - 5] = high;
  tail[end - 4] = low >>> 24;
  tail[end - 3] = low >>> 16;
  tail[end - 2] = low >>> 8;
  tail[end - 1] = low;
  compress(state, tail, 0, end);
  let hex = "";
  for (let i = 0; i < 8; i++) hex += (state[i]! >>> 0).toString(16).padStart(8, "0");
  return hex;
}

export function sha256Bytes(bytes: Uint8Array): string {
  return digestHex(bytes, bytes.length);
}

/**
 * Writes the UTF-8 form of `text` into `out` (at least 3 bytes per code unit) and answers the byte
 * count. A surrogate without its partner becomes U+FFFD and consumes only itself.
 */
export function encodeUtf8Into(text: string, out: Uint8Array): number {
  let n = 0;
  const length = text.length;
  for (let i = 0; i < length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) {
      out[n++] = unit;
    } else if (unit < 0x800) {
      out[n++] = 0xc0 | (unit >> 6);
      out[n++] = 0x80 | (unit & 0x3f);
    } else if (unit >= 0xd800 && unit <= 0xdfff) {
      const next = i + 1 < length ? text.charCodeAt(i + 1) : 0;
      if (unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
        const point = 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00);
        out[n++] = 0xf0 | (point >> 18);
        out[n++] = 0x80 | ((point >> 12) & 0x3f);
        out[n++] = 0x80 | ((point >> 6) & 0x3f);
        out[n++] = 0x80 | (point & 0x3f);
        i++;
      } else {
        out[n++] = 0xef;
        out[n++] = 0xbf;
        out[n++] = 0xbd;
      }
    } else {
      out[n++] = 0xe0 | (unit >> 12);
      out[n++] = 0x80 | ((unit >> 6) & 0x3f);
      out[n++] = 0x80 | (unit & 0x3f);
    }
  }
  return n;
}

export function utf8Bytes(text: string): Uint8Array {
  const out = new Uint8Array(text.length * 3);
  return out.subarray(0, encodeUtf8Into(text, out));
}

// The platform encoder writes the same bytes as the walk above (lone surrogates become U+FFFD)
// far faster; the walk serves where there is none.
const nativeEncoder = typeof TextEncoder === "function" ? new TextEncoder() : null;

function writeUtf8(text: string, out: Uint8Array): number {
  return nativeEncoder ? nativeEncoder.encodeInto(text, out).written : encodeUtf8Into(text, out);
}

// One scratch buffer for the UTF-8 form of texts up to a few hundred kilobytes, so that hashing a
// document does not allocate and zero three bytes per character each time.
const SCRATCH_LIMIT = 1 << 20;
let scratch = new Uint8Array(0);

function utf8Scratch(size: number): Uint8Array {
  if (size <= scratch.length) return scratch;
  if (size > SCRATCH_LIMIT) return new Uint8Array(size);
  scratch = new Uint8Array(Math.max(size, Math.min(SCRATCH_LIMIT, scratch.length * 2)));
  return scratch;
}

export function sha256Text(text: string): string {
  const out = utf8Scratch(text.length * 3);
  return digestHex(out, writeUtf8(text, out));
}
