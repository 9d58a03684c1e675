// Heart Rate Measurement: flags byte, 8- or 16-bit rate, optional energy and RR intervals.
import { ByteCursor } from "./byte-cursor";
import { fail, ok, trailingBytes, type Result } from "./result";

export type SensorContact = "not-supported" | "contact" | "no-contact";

export interface HeartRateMeasurement {
  heartRateBpm: number;
  sensorContact: SensorContact;
  energyExpendedKilojoules?: number;
  /** RR intervals in units of 1/1024 s. */
  rrIntervals1024ths?: number[];
}

const RESERVED_FLAGS = 0xe0;

export function decodeHeartRateMeasurement(bytes: Uint8Array): Result<HeartRateMeasurement> {
  const cursor = new ByteCursor(bytes);
  const flags = cursor.readU8("$.flags");
  if (!flags.ok) return flags;
  const f = flags.value;
  if ((f & RESERVED_FLAGS) !== 0) {
    return fail("$.flags", "reserved", "reserved Heart Rate flag bit is set");
  }
  const rate = f & 0x01 ? cursor.readU16("$.heartRateBpm") : cursor.readU8("$.heartRateBpm");
  if (!rate.ok) return rate;
  const sensorContact: SensorContact = !(f & 0x04)
    ? "not-supported"
    : f & 0x02
      ? "contact"
      : "no-contact";
  const value: HeartRateMeasurement = { heartRateBpm: rate.value, sensorContact };
  if (f & 0x08) {
    const energy = cursor.readU16("$.energyExpendedKilojoules");
    if (!energy.ok) return energy;
    value.energyExpendedKilojoules = energy.value;
  }
  if (f & 0x10) {
    if (cursor.remaining() === 0) {
      return fail(
        "$.rrIntervals1024ths[0]",
        "truncated",
        "RR-Interval flag requires at least one interval",
      );
    }
    const intervals: number[] = [];
    while (cursor.remaining() > 0) {
      const rr = cursor.readU16(`$.rrIntervals1024ths[${intervals.length}]`);
      if (!rr.ok) return rr;
      intervals.push(rr.value);
    }
    value.rrIntervals1024ths = intervals;
  } else if (cursor.remaining() > 0) {
    return trailingBytes(cursor.remaining());
  }
  return ok(value);
}
