// Control point commands the system writes and the indications that answer them.
import { ByteCursor, writeS16LE } from "./byte-cursor";
import { fail, ok, type Result } from "./result";

export const REQUEST_CONTROL_OPCODE = 0;
export const SET_TARGET_POWER_OPCODE = 5;
export const START_RESUME_OPCODE = 7;
export const STOP_PAUSE_OPCODE = 8;
export const SET_INDOOR_BIKE_SIMULATION_OPCODE = 0x11;
export const RESPONSE_CODE_OPCODE = 0x80;

/** The highest request opcode the control point defines. */
export const MAX_REQUEST_OPCODE = 20;

/** Result words by result code (index = code). */
const RESULT_WORDS = [
  undefined,
  "success",
  "op-not-supported",
  "invalid-parameter",
  "operation-failed",
  "control-not-permitted",
] as const;

export type ControlResult = NonNullable<(typeof RESULT_WORDS)[number]>;

export interface ControlPointIndication {
  readonly requestOpcode: number;
  readonly result: ControlResult;
}

/** What one control-point transaction came to. */
export type ControlOutcome =
  | { readonly kind: "indication"; readonly requestOpcode: number; readonly result: ControlResult }
  | { readonly kind: "timeout"; readonly requestOpcode: number };

export interface SupportedPowerRange {
  readonly minimumWatts: number;
  readonly maximumWatts: number;
  readonly minimumIncrementWatts: number;
}

export function encodeRequestControl(): Uint8Array {
  return Uint8Array.of(REQUEST_CONTROL_OPCODE);
}

export function encodeStartResume(): Uint8Array {
  return Uint8Array.of(START_RESUME_OPCODE);
}

export function encodeStop(): Uint8Array {
  return Uint8Array.of(STOP_PAUSE_OPCODE, 0x01);
}

export function encodePause(): Uint8Array {
  return Uint8Array.of(STOP_PAUSE_OPCODE, 0x02);
}

/** Level road, no wind: rolling resistance 0.0040, wind resistance 0.51 kg/m. */
export function encodeFlatRoadSimulation(): Uint8Array {
  return Uint8Array.of(SET_INDOOR_BIKE_SIMULATION_OPCODE, 0x00, 0x00, 0x00, 0x00, 40, 51);
}

export const MIN_ROAD_GRADE_PERCENT = -4;
export const MAX_ROAD_GRADE_PERCENT = 6;

/** The flat-road payload with a grade in hundredths of a percent; null outside -4 % to 6 %. */
export function encodeRoadGrade(gradePercent: number): Uint8Array | null {
  if (!Number.isFinite(gradePercent)) return null;
  if (gradePercent < MIN_ROAD_GRADE_PERCENT || gradePercent > MAX_ROAD_GRADE_PERCENT) return null;
  const bytes = encodeFlatRoadSimulation();
  // Math.round rounds halves towards positive infinity, as the grade field wants.
  bytes.set(writeS16LE(Math.round(100 * gradePercent)), 3);
  return bytes;
}

export function encodeSetTargetPower(
  watts: number,
  range: SupportedPowerRange,
): Result<Uint8Array> {
  if (!Number.isInteger(watts)) {
    return fail("$.watts", "format", "target power must be an integer number of watts");
  }
  const { minimumWatts: min, maximumWatts: max, minimumIncrementWatts: step } = range;
  if (
    !Number.isInteger(min) ||
    !Number.isInteger(max) ||
    !Number.isInteger(step) ||
    min > max ||
    step < 0
  ) {
    return fail("$.range", "range", "supported power range is inconsistent");
  }
  if (watts < min || watts > max) {
    return fail("$.watts", "range", "target power is outside the supported range");
  }
  if (step > 0 && (watts - min) % step !== 0) {
    return fail("$.watts", "range", "target power does not align to the supported increment");
  }
  const bytes = new Uint8Array(3);
  bytes[0] = SET_TARGET_POWER_OPCODE;
  bytes.set(writeS16LE(watts), 1);
  return ok(bytes);
}

export function decodeControlPointIndication(bytes: Uint8Array): Result<ControlPointIndication> {
  const cursor = new ByteCursor(bytes);
  const response = cursor.readU8("$.responseOpcode");
  if (!response.ok) return response;
  const request = cursor.readU8("$.requestOpcode");
  if (!request.ok) return request;
  const code = cursor.readU8("$.resultCode");
  if (!code.ok) return code;
  if (cursor.remaining() > 0) {
    return fail("$", "format", "control point indication must contain exactly 3 bytes");
  }
  if (response.value !== RESPONSE_CODE_OPCODE) {
    return fail("$.responseOpcode", "format", "expected response code opcode 0x80");
  }
  if (request.value > MAX_REQUEST_OPCODE) {
    return fail("$.requestOpcode", "reserved", "unknown requested control point opcode");
  }
  const result = RESULT_WORDS[code.value];
  if (result === undefined) {
    return fail("$.resultCode", "reserved", "unknown control point result code");
  }
  return ok({ requestOpcode: request.value, result });
}
