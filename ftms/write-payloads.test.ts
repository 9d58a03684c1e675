// The host's write allow-list reads the same fixture: whatever the encoders can produce for an
// in-range command is allowed there, and nothing the host refuses can come out of an encoder.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import {
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  uuidFrom16,
  encodeFlatRoadSimulation,
  encodePause,
  encodeRequestControl,
  encodeRoadGrade,
  encodeSetTargetPower,
  encodeStartResume,
  encodeStop,
} from "./index";

interface PayloadCase {
  name: string;
  /** 16-bit UUIDs in hex, or full UUID texts. */
  service: string;
  characteristic: string;
  bytes: number[];
  allowed: boolean;
}

const fixture = JSON.parse(
  readFileSync(resolve(__dirname, "../tests/fixtures/ble-write-payloads.json"), "utf8"),
) as { cases: PayloadCase[] };

const fullUuid = (text: string) =>
  /^[0-9a-f]{4}$/i.test(text) ? uuidFrom16(parseInt(text, 16)) : text.toLowerCase();

/** Every payload the encoders produce for targets 0–32767 W and grades −4 % to 6 %. */
function encoderPayloads(): Set<string> {
  const all = new Set<string>();
  const add = (b: Uint8Array | null) => b && all.add(Array.from(b).join(","));
  [encodeRequestControl(), encodeStartResume(), encodeStop(), encodePause()].forEach(add);
  add(encodeFlatRoadSimulation());
  const range = { minimumWatts: 0, maximumWatts: 32767, minimumIncrementWatts: 1 };
  for (let w = 0; w <= 32767; w++) {
    const r = encodeSetTargetPower(w, range);
    if (r.ok) add(r.value);
  }
  for (let g = -400; g <= 600; g++) add(encodeRoadGrade(g / 100));
  return all;
}

describe("shared write payload table", () => {
  const produced = encoderPayloads();

  it("holds allowed and refused cases", () => {
    expect(fixture.cases.some((c) => c.allowed)).toBe(true);
    expect(fixture.cases.some((c) => !c.allowed)).toBe(true);
  });

  it.each(fixture.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const onControlPoint =
      fullUuid(c.service) === FITNESS_MACHINE_SERVICE_UUID &&
      fullUuid(c.characteristic) === FITNESS_MACHINE_CONTROL_POINT_UUID;
    expect(onControlPoint && produced.has(c.bytes.join(","))).toBe(c.allowed);
  });

  it("grades just outside the host's bounds never encode", () => {
    expect(encodeRoadGrade(6.01)).toBeNull();
    expect(encodeRoadGrade(-4.01)).toBeNull();
  });
});
