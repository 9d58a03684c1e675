// Fitness Machine Status: an opcode and, for some opcodes, a parameter.
import { ByteCursor } from "./byte-cursor";
import { fail, ok, type Result } from "./result";

export type FitnessMachineStatus =
  | { readonly kind: "reset" }
  | { readonly kind: "stopped-paused-by-user"; readonly action?: "stop" | "pause" }
  | { readonly kind: "stopped-by-safety-key" }
  | { readonly kind: "started-resumed-by-user" }
  | { readonly kind: "target-power-changed"; readonly targetWatts: number }
  | { readonly kind: "control-permission-lost" }
  | { readonly kind: "other"; readonly opcode: number; readonly payload: number[] }
  | { readonly kind: "unknown"; readonly opcode: number; readonly payload: number[] };

/** Opcodes whose status is the opcode byte alone. */
const BARE_STATUS = new Map<number, FitnessMachineStatus>([
  [0x01, { kind: "reset" }],
  [0x03, { kind: "stopped-by-safety-key" }],
  [0x04, { kind: "started-resumed-by-user" }],
  [0xff, { kind: "control-permission-lost" }],
]);

const STOP_PAUSE = 0x02;
const TARGET_POWER_CHANGED = 0x08;
const FIRST_OTHER = 0x05;
const LAST_OTHER = 0x15;

export function decodeFitnessMachineStatus(bytes: Uint8Array): Result<FitnessMachineStatus> {
  const cursor = new ByteCursor(bytes);
  const opcode = cursor.readU8("$.opcode");
  if (!opcode.ok) return opcode;
  const op = opcode.value;
  const bare = BARE_STATUS.get(op);
  if (bare) {
    if (cursor.remaining() > 0) {
      return fail("$", "format", "machine status opcode does not accept a payload");
    }
    return ok({ ...bare });
  }
  if (op === STOP_PAUSE) {
    if (cursor.remaining() === 0) return ok({ kind: "stopped-paused-by-user" });
    if (cursor.remaining() > 1) {
      return fail("$", "format", "stop/pause machine status has at most one parameter");
    }
    const param = cursor.readU8("$.action");
    if (!param.ok) return param;
    if (param.value === 1) return ok({ kind: "stopped-paused-by-user", action: "stop" });
    if (param.value === 2) return ok({ kind: "stopped-paused-by-user", action: "pause" });
    return fail("$.action", "reserved", "unknown stop/pause control information");
  }
  if (op === TARGET_POWER_CHANGED) {
    const watts = cursor.readS16("$.targetWatts");
    if (!watts.ok) return watts;
    if (cursor.remaining() > 0) {
      return fail("$", "format", "target power machine status must be exactly 3 bytes");
    }
    return ok({ kind: "target-power-changed", targetWatts: watts.value });
  }
  const kind = op >= FIRST_OTHER && op <= LAST_OTHER ? "other" : "unknown";
  return ok({ kind, opcode: op, payload: cursor.rest() });
}
