import { describe, expect, it } from "vitest";
import { dateLocaleTag, formatRideStart } from "./dates";

// 31 March 2026, 18:05 UTC: 12:05 in Mexico City, the zone the test command pins.
const INSTANT = Date.UTC(2026, 2, 31, 18, 5);

const expected = (tag: string, timeZone?: string) =>
  new Intl.DateTimeFormat(tag, {
    dateStyle: "medium",
    timeStyle: "short",
    ...(timeZone && { timeZone }),
  }).format(INSTANT);

describe("ride start dates", () => {
  it.each([
    ["es-MX", "es-MX"],
    ["en", "en-US"],
    ["en-US", "en-US"],
    ["es-AR", "en-US"],
    ["", "en-US"],
  ])("dateLocaleTag(%j) is %j", (locale, tag) => {
    expect(dateLocaleTag(locale)).toBe(tag);
  });

  it("the test command pins the system time zone", () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe("America/Mexico_City");
  });

  it.each([
    ["es-MX", "es-MX"],
    ["en", "en-US"],
  ])("in %s: a medium date and short time of the %s locale", (locale, tag) => {
    expect(formatRideStart(INSTANT, locale, "UTC")).toBe(expected(tag, "UTC"));
    expect(formatRideStart(new Date(INSTANT), locale, "Asia/Tokyo")).toBe(
      expected(tag, "Asia/Tokyo"),
    );
  });

  it.each([
    ["es-MX", /31 mar 2026/, /12:05/],
    ["en", /Mar 31, 2026/, /12:05\sPM/],
  ])("in %s without a zone: the system's zone", (locale, date, time) => {
    const written = formatRideStart(INSTANT, locale);
    expect(written).toMatch(date);
    expect(written).toMatch(time);
    expect(written).toBe(formatRideStart(INSTANT, locale, "America/Mexico_City"));
    expect(written).not.toBe(formatRideStart(INSTANT, locale, "UTC"));
  });
});
