// Decode throughput of the telemetry frames a ride receives, beside a bare DataView read of the
// same fields: the decoders only need to stay far from pathological, a ride sends a few per second.
import { bench, describe } from "vitest";
import { decodeHeartRateMeasurement, decodeIndoorBikeData } from "./index";

const BIKE_FRAMES = [
  Uint8Array.of(0x44, 0x00, 0xf4, 0x01, 0xb4, 0x00, 0xc8, 0x00),
  Uint8Array.of(
    0x54,
    0x09,
    0x10,
    0x0c,
    0xa8,
    0x00,
    0x10,
    0x27,
    0x00,
    0xfa,
    0x00,
    0x64,
    0x00,
    0xff,
    0xff,
    0xff,
    0x3c,
    0x00,
  ),
  Uint8Array.of(0x45, 0x00, 0xa0, 0x00, 0x36, 0x01),
];
const HEART_FRAMES = [
  Uint8Array.of(0x06, 72),
  Uint8Array.of(0x16, 140, 0x00, 0x02, 0xf0, 0x01),
  Uint8Array.of(0x1d, 0x2c, 0x01, 0x10, 0x00, 0xe8, 0x03),
];
const ROUNDS = 1000;
// Measuring the refusal path by mistake would flatter the decoders.
if (!BIKE_FRAMES.every((f) => decodeIndoorBikeData(f).ok)) throw new Error("bad bike frame");
if (!HEART_FRAMES.every((f) => decodeHeartRateMeasurement(f).ok))
  throw new Error("bad heart frame");
let sink = 0;

function plainBikeRead(bytes: Uint8Array): number {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const flags = v.getUint16(0, true);
  let at = 2;
  let sum = 0;
  if (!(flags & 0x0001)) ((sum += v.getUint16(at, true) / 100), (at += 2));
  if (flags & 0x0004) ((sum += v.getUint16(at, true) * 0.5), (at += 2));
  if (flags & 0x0010) ((sum += v.getUint16(at, true) | (v.getUint8(at + 2) << 16)), (at += 3));
  if (flags & 0x0040) ((sum += v.getInt16(at, true)), (at += 2));
  if (flags & 0x0100) ((sum += v.getUint16(at, true)), (at += 5));
  if (flags & 0x0800) sum += v.getUint16(at, true);
  return sum;
}

function plainHeartRead(bytes: Uint8Array): number {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const flags = v.getUint8(0);
  let at = 1;
  let sum = flags & 1 ? v.getUint16(at, true) : v.getUint8(at);
  at += flags & 1 ? 2 : 1;
  if (flags & 0x08) ((sum += v.getUint16(at, true)), (at += 2));
  if (flags & 0x10) for (; at + 1 < bytes.length; at += 2) sum += v.getUint16(at, true);
  return sum;
}

describe(`Indoor Bike Data, ${ROUNDS * BIKE_FRAMES.length} frames per run`, () => {
  bench("decodeIndoorBikeData", () => {
    for (let r = 0; r < ROUNDS; r++) {
      for (const f of BIKE_FRAMES) if (decodeIndoorBikeData(f).ok) sink++;
    }
  });
  bench("plain DataView field read", () => {
    for (let r = 0; r < ROUNDS; r++) for (const f of BIKE_FRAMES) sink += plainBikeRead(f);
  });
});

describe(`Heart Rate Measurement, ${ROUNDS * HEART_FRAMES.length} frames per run`, () => {
  bench("decodeHeartRateMeasurement", () => {
    for (let r = 0; r < ROUNDS; r++) {
      for (const f of HEART_FRAMES) if (decodeHeartRateMeasurement(f).ok) sink++;
    }
  });
  bench("plain DataView field read", () => {
    for (let r = 0; r < ROUNDS; r++) for (const f of HEART_FRAMES) sink += plainHeartRead(f);
  });
});
