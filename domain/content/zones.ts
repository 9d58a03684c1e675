// FTP zones Z1–Z7 (indices 0–6) by percent of FTP, and the zone a workout trains.
import type { Parser } from "../validation/parsers";
import { err, issue, ok } from "../validation/result";

export const FTP_ZONE_BOUNDARIES = Object.freeze({
  zone1UpperExclusive: 55,
  zone2UpperInclusive: 75,
  zone3UpperInclusive: 90,
  zone4UpperInclusive: 105,
  zone5UpperInclusive: 120,
  zone6UpperInclusive: 150,
});

export const ZONE_COUNT = 7;

export type ZoneSeconds = readonly number[];

export function ftpZoneIndex(percent: number): number {
  const b = FTP_ZONE_BOUNDARIES;
  if (percent < b.zone1UpperExclusive) return 0;
  if (percent <= b.zone2UpperInclusive) return 1;
  if (percent <= b.zone3UpperInclusive) return 2;
  if (percent <= b.zone4UpperInclusive) return 3;
  if (percent <= b.zone5UpperInclusive) return 4;
  if (percent <= b.zone6UpperInclusive) return 5;
  return 6;
}

/** Exactly seven frozen counts; entries the list lacks count 0. */
export function immutableZoneSeconds(list: ArrayLike<number>): ZoneSeconds {
  return Object.freeze(Array.from({ length: ZONE_COUNT }, (_, zone) => list[zone] ?? 0));
}

export type ZoneFocus = 1 | 2 | 3 | 4 | 5 | 6 | 7;

export const zoneFocusParser: Parser<ZoneFocus> = (value, path) =>
  typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= ZONE_COUNT
    ? ok(value as ZoneFocus)
    : err([issue(path, "range", "expected a zone focus from 1 to 7")]);
