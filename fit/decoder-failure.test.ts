import { describe, expect, it, vi } from "vitest";
import { cyclingSessions } from "./cycling-sessions";
import { validateFitFile } from "./fit-validator";
import { finalizedBytes, simpleRide } from "./testing/ride-script";

vi.mock("./codec", async (original) => ({
  ...(await original<typeof import("./codec")>()),
  readFitMessages: () => {
    throw new Error("FIT Runtime Error");
  },
}));

describe("a decoder that throws", () => {
  const bytes = finalizedBytes(simpleRide(3));
  it("is one sdk issue of the validator", () => {
    expect(validateFitFile(bytes)).toEqual({
      ok: false,
      issues: [{ path: "$.bytes", code: "sdk", message: "Garmin FIT decoder rejected the file" }],
    });
  });
  it("is the import reader's own refusal", () => {
    expect(() => cyclingSessions(bytes)).toThrow(new Error("Missing cycling session"));
  });
});
