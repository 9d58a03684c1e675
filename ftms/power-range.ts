// Supported Power Range: minimum, maximum and the smallest step the trainer accepts.
import { ByteCursor } from "./byte-cursor";
import type { SupportedPowerRange } from "./control-point";
import { fail, ok, type Result } from "./result";

export function decodeSupportedPowerRange(bytes: Uint8Array): Result<SupportedPowerRange> {
  const cursor = new ByteCursor(bytes);
  const min = cursor.readS16("$.minimumWatts");
  if (!min.ok) return min;
  const max = cursor.readS16("$.maximumWatts");
  if (!max.ok) return max;
  const step = cursor.readU16("$.minimumIncrementWatts");
  if (!step.ok) return step;
  if (cursor.remaining() > 0) {
    return fail("$", "format", "Supported Power Range must be exactly 6 bytes");
  }
  return ok({
    minimumWatts: min.value,
    maximumWatts: max.value,
    minimumIncrementWatts: step.value,
  });
}

/**
 * A range a target can be encoded in: integer bounds in order and a positive step. The decoder
 * accepts any six bytes, so a trainer advertising minimum above maximum or a zero step offers no
 * target power control at all.
 */
export function usablePowerRange(
  range: SupportedPowerRange | undefined | null,
): SupportedPowerRange | null {
  if (range === undefined || range === null) return null;
  const { minimumWatts: min, maximumWatts: max, minimumIncrementWatts: step } = range;
  const integers = Number.isInteger(min) && Number.isInteger(max) && Number.isInteger(step);
  return integers && min <= max && step > 0 ? range : null;
}
