import { describe, expect, it } from "vitest";
import { ABSENT_FIGURE, clock, formatClock, formatDuration, formatTarget, metricValue } from ".";

const NBSP = "\u00a0";

describe("figures", () => {
  it("the missing figure is an em dash", () => {
    expect(ABSENT_FIGURE).toBe("\u2014");
  });

  it.each([
    [-5, "0:00"],
    [0, "0:00"],
    [5, "0:05"],
    [59.9, "0:59"],
    [245, "4:05"],
    [3600, "60:00"],
    [3725, "62:05"],
  ])("formatDuration(%s) is %j (no hour part)", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it.each([
    [-1, "0:00"],
    [5, "0:05"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3723, "1:02:03"],
    [36000, "10:00:00"],
  ])("formatClock(%s) is %j", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });

  it.each([
    [0, "0:00"],
    [65, "1:05"],
    [3600, "60:00"],
  ])("clock(%s) is %j", (seconds, text) => {
    expect(clock(seconds)).toBe(text);
  });

  it.each([
    [null, 2, "\u2014"],
    [0.8549, 2, "0.85"],
    [200, 0, "200"],
    [249.6, 0, "250"],
    [61.24, 1, "61.2"],
  ] as const)("metricValue(%s, %s) is %j", (value, decimals, text) => {
    expect(metricValue(value, decimals)).toBe(text);
  });

  it("metricValue writes whole numbers by default", () => {
    expect(metricValue(250.4)).toBe("250");
  });

  it.each([
    [null, 79.6, `80${NBSP}%FTP`],
    [249.5, 80, `250${NBSP}W · 80${NBSP}%FTP`],
    [0, 0, `0${NBSP}W · 0${NBSP}%FTP`],
  ] as const)("formatTarget(%s, %s)", (watts, percent, text) => {
    const written = formatTarget(watts, percent);
    expect(written).toBe(text);
    // The spaces around the dot are ordinary ones.
    if (watts !== null) expect([...written].map((c) => c.charCodeAt(0))).toContain(0x20);
    expect(written.split("").filter((c) => c === NBSP)).toHaveLength(watts === null ? 1 : 2);
  });
});
