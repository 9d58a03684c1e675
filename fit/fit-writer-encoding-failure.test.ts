import { describe, expect, it, vi } from "vitest";
import { newWriter, run, simpleRide } from "./testing/ride-script";

vi.mock("./codec", async (original) => ({
  ...(await original<typeof import("./codec")>()),
  encodeFitMessages: () => {
    throw new Error("Could not write Message");
  },
}));

describe("an encoder failure", () => {
  it("is answered as one sdk issue and leaves the writer unfinalized", () => {
    const writer = run(newWriter(), simpleRide(2));
    const expected = {
      ok: false,
      issues: [{ path: "$.sdk", code: "sdk", message: "Garmin FIT encoding failed" }],
    };
    expect(writer.finalize("completed")).toEqual(expected);
    expect(writer.finalize("completed")).toEqual(expected);
    expect(writer.checkpoint().ok).toBe(true);
  });
});
