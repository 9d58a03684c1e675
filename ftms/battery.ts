// Battery Level: one byte, a percentage.
import { fail, ok, type Result } from "./result";

const LENGTH_MESSAGE = "Battery Level must contain exactly 1 byte";

export function decodeBatteryLevel(bytes: Uint8Array): Result<number> {
  if (bytes.length === 0) return fail("$", "truncated", LENGTH_MESSAGE);
  if (bytes.length !== 1) return fail("$", "format", LENGTH_MESSAGE);
  const level = bytes[0]!;
  if (level > 100) return fail("$.level", "range", "Battery Level must be between 0 and 100");
  return ok(level);
}
