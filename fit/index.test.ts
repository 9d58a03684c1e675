import { describe, expect, it } from "vitest";
import * as fit from "./index";

describe("the FIT package index", () => {
  it("exports exactly its four names, the issue codes in their order", () => {
    expect(Object.keys(fit).sort()).toEqual(
      ["FIT_ISSUE_CODES", "createFitWriter", "cyclingSessions", "validateFitFile"].sort(),
    );
    expect(fit.FIT_ISSUE_CODES).toEqual([
      "type",
      "range",
      "order",
      "state",
      "timer-stopped",
      "record-outside-timer",
      "checksum",
      "integrity",
      "consistency",
      "privacy",
      "sdk",
    ]);
    expect(Object.isFrozen(fit.FIT_ISSUE_CODES)).toBe(true);
  });
});
