// Indoor Bike Data: a flags word, then the fields its bits announce, in a fixed order.
import { ByteCursor } from "./byte-cursor";
import { fail, ok, trailingBytes, type Result } from "./result";

export interface IndoorBikeData {
  speedKmh?: number;
  averageSpeedKmh?: number;
  cadenceRpm?: number;
  averageCadenceRpm?: number;
  totalDistanceMetres?: number;
  resistanceLevel?: number;
  powerWatts?: number;
  averagePowerWatts?: number;
  totalEnergyKcal?: number;
  energyPerHourKcal?: number;
  energyPerMinuteKcal?: number;
  heartRateBpm?: number;
  metabolicEquivalent?: number;
  elapsedTimeSeconds?: number;
  remainingTimeSeconds?: number;
}

type Reader = "readU8" | "readU16" | "readS16" | "readU24";

/** One field: present when `bit` is set (or clear, for the more-data bit), with its scale. */
interface FieldRule {
  readonly bit: number;
  readonly whenClear?: true;
  readonly field: keyof IndoorBikeData;
  readonly read: Reader;
  readonly scale?: number;
  /** The raw value meaning "not available"; the field is then left out. */
  readonly absent?: number;
}

const FIELDS: readonly FieldRule[] = [
  { bit: 0, whenClear: true, field: "speedKmh", read: "readU16", scale: 0.01 },
  { bit: 1, field: "averageSpeedKmh", read: "readU16", scale: 0.01 },
  { bit: 2, field: "cadenceRpm", read: "readU16", scale: 0.5 },
  { bit: 3, field: "averageCadenceRpm", read: "readU16", scale: 0.5 },
  { bit: 4, field: "totalDistanceMetres", read: "readU24" },
  { bit: 5, field: "resistanceLevel", read: "readS16" },
  { bit: 6, field: "powerWatts", read: "readS16" },
  { bit: 7, field: "averagePowerWatts", read: "readS16" },
  { bit: 8, field: "totalEnergyKcal", read: "readU16", absent: 0xffff },
  { bit: 8, field: "energyPerHourKcal", read: "readU16", absent: 0xffff },
  { bit: 8, field: "energyPerMinuteKcal", read: "readU8", absent: 0xff },
  { bit: 9, field: "heartRateBpm", read: "readU8" },
  { bit: 10, field: "metabolicEquivalent", read: "readU8", scale: 0.1 },
  { bit: 11, field: "elapsedTimeSeconds", read: "readU16" },
  { bit: 12, field: "remainingTimeSeconds", read: "readU16" },
];

const RESERVED_FLAGS = 0xe000;

/** Scales by dividing where the resolution is a decimal fraction, so 500 x 0.01 is exactly 5. */
function scaled(raw: number, scale: number | undefined): number {
  if (scale === undefined) return raw;
  if (scale === 0.01) return raw / 100;
  if (scale === 0.1) return raw / 10;
  return raw * scale;
}

export function decodeIndoorBikeData(bytes: Uint8Array): Result<IndoorBikeData> {
  const cursor = new ByteCursor(bytes);
  const flags = cursor.readU16("$.flags");
  if (!flags.ok) return flags;
  if ((flags.value & RESERVED_FLAGS) !== 0) {
    return fail("$.flags", "reserved", "reserved Indoor Bike Data flag bit is set");
  }
  const value: IndoorBikeData = {};
  for (const rule of FIELDS) {
    const set = (flags.value & (1 << rule.bit)) !== 0;
    if (set === (rule.whenClear === true)) continue;
    const raw = cursor[rule.read](`$.${rule.field}`);
    if (!raw.ok) return raw;
    if (raw.value === rule.absent) continue;
    value[rule.field] = scaled(raw.value, rule.scale);
  }
  if (cursor.remaining() > 0) return trailingBytes(cursor.remaining());
  return ok(value);
}
