// Payloads assembled field by field from the Bluetooth layouts (flags, field order, resolution),
// with a DataView, so the decoders are checked against the wire format rather than against
// anything of their own.
import { describe, expect, it } from "vitest";
import {
  decodeControlPointIndication,
  decodeFitnessMachineStatus,
  decodeHeartRateMeasurement,
  decodeIndoorBikeData,
} from "./index";

type Field = ["u8" | "u16" | "s16" | "u24", number];

function frame(fields: Field[]): Uint8Array {
  const size = fields.reduce((n, [t]) => n + (t === "u8" ? 1 : t === "u24" ? 3 : 2), 0);
  const view = new DataView(new ArrayBuffer(size));
  let at = 0;
  for (const [type, v] of fields) {
    if (type === "u8") view.setUint8(at++, v);
    else if (type === "u16") (view.setUint16(at, v, true), (at += 2));
    else if (type === "s16") (view.setInt16(at, v, true), (at += 2));
    else {
      view.setUint16(at, v & 0xffff, true);
      view.setUint8(at + 2, v >>> 16);
      at += 3;
    }
  }
  return new Uint8Array(view.buffer);
}

describe("Indoor Bike Data from the layout", () => {
  it("a frame with every field", () => {
    // Flags bits 1–12 set, bit 0 clear (instantaneous speed present).
    const payload = frame([
      ["u16", 0x1ffe],
      ["u16", 3250], // instantaneous speed, 0.01 km/h
      ["u16", 3000], // average speed
      ["u16", 181], // instantaneous cadence, 0.5 /min
      ["u16", 170], // average cadence
      ["u24", 70000], // total distance, m
      ["s16", -5], // resistance level
      ["s16", 245], // instantaneous power, W
      ["s16", 230], // average power
      ["u16", 420], // total energy, kcal
      ["u16", 600], // energy per hour
      ["u8", 10], // energy per minute
      ["u8", 152], // heart rate
      ["u8", 87], // metabolic equivalent, 0.1
      ["u16", 3725], // elapsed time, s
      ["u16", 1200], // remaining time, s
    ]);
    expect(decodeIndoorBikeData(payload)).toEqual({
      ok: true,
      value: {
        speedKmh: 32.5,
        averageSpeedKmh: 30,
        cadenceRpm: 90.5,
        averageCadenceRpm: 85,
        totalDistanceMetres: 70000,
        resistanceLevel: -5,
        powerWatts: 245,
        averagePowerWatts: 230,
        totalEnergyKcal: 420,
        energyPerHourKcal: 600,
        energyPerMinuteKcal: 10,
        heartRateBpm: 152,
        metabolicEquivalent: 8.7,
        elapsedTimeSeconds: 3725,
        remainingTimeSeconds: 1200,
      },
    });
  });

  it("a split frame: more data set, so no speed, just cadence and power", () => {
    const payload = frame([
      ["u16", 0x0045],
      ["u16", 160],
      ["s16", 310],
    ]);
    expect(decodeIndoorBikeData(payload)).toEqual({
      ok: true,
      value: { cadenceRpm: 80, powerWatts: 310 },
    });
  });
});

describe("Heart Rate Measurement from the layout", () => {
  it.each([
    // flags: bit 0 UINT16 format, bits 1–2 contact status, bit 3 energy, bit 4 RR intervals.
    [
      "UINT8 rate, contact detected",
      frame([
        ["u8", 0b0110],
        ["u8", 141],
      ]),
      { heartRateBpm: 141, sensorContact: "contact" },
    ],
    [
      "UINT16 rate, energy and two RR intervals",
      frame([
        ["u8", 0b11101],
        ["u16", 256],
        ["u16", 1234],
        ["u16", 1000],
        ["u16", 980],
      ]),
      {
        heartRateBpm: 256,
        sensorContact: "no-contact",
        energyExpendedKilojoules: 1234,
        rrIntervals1024ths: [1000, 980],
      },
    ],
  ])("%s", (_name, payload, value) => {
    expect(decodeHeartRateMeasurement(payload)).toEqual({ ok: true, value });
  });
});

describe("Fitness Machine Status and control point from the layout", () => {
  it("target power changed carries a signed 16-bit watt value", () => {
    expect(
      decodeFitnessMachineStatus(
        frame([
          ["u8", 0x08],
          ["s16", 275],
        ]),
      ),
    ).toEqual({
      ok: true,
      value: { kind: "target-power-changed", targetWatts: 275 },
    });
  });

  it("a response code names the request opcode and the result", () => {
    // Response Code 0x80, request Set Indoor Bike Simulation 0x11, result Operation Failed 0x04.
    expect(
      decodeControlPointIndication(
        frame([
          ["u8", 0x80],
          ["u8", 0x11],
          ["u8", 0x04],
        ]),
      ),
    ).toEqual({ ok: true, value: { requestOpcode: 0x11, result: "operation-failed" } });
  });
});
