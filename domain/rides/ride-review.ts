// The per-ride review document ("review-" + ride id): the summary computed from the journal, the
// rider's rating of perceived exertion and a private note. A missing document is the blank review.
import {
  arrayOf,
  nullableOf,
  number,
  objectOf,
  refined,
  string,
  type Parser,
} from "../validation/parsers";
import { ZONE_COUNT } from "../content/zones";
import { issue } from "../validation/result";

export const MAX_NOTE_CHARACTERS = 1000;

export interface IntervalStatistic {
  readonly start: number;
  readonly duration: number;
  readonly active: number;
  readonly valid: number;
  readonly matched: number;
  readonly target: number | null;
  readonly watts: number | null;
  readonly rpm: number | null;
  readonly bpm: number | null;
}

export interface BestEffort {
  readonly seconds: number;
  readonly start: number;
  readonly watts: number;
}

export interface ReviewChange {
  readonly tick: number;
  readonly intensity: number;
  readonly target: number;
  readonly erg: number;
}

export interface ReviewSummary {
  readonly intervals: readonly IntervalStatistic[];
  readonly trace: readonly IntervalStatistic[];
  readonly best: readonly BestEffort[];
  readonly changes: readonly ReviewChange[];
  readonly zones: readonly number[];
  readonly drift: number | null;
  readonly valid: number;
  readonly matched: number;
}

export interface RideReview {
  readonly summary: ReviewSummary | null;
  readonly rpe: number | null;
  readonly note: string;
}

export const blank: RideReview = Object.freeze({ summary: null, rpe: null, note: "" });

export function reviewKey(rideId: string): string {
  return "review-" + rideId;
}

const optionalNumber = nullableOf(number);

const intervalStatisticParser: Parser<IntervalStatistic> = objectOf({
  start: number,
  duration: number,
  active: number,
  valid: number,
  matched: number,
  target: optionalNumber,
  watts: optionalNumber,
  rpm: optionalNumber,
  bpm: optionalNumber,
});

export const reviewSummaryParser: Parser<ReviewSummary> = objectOf({
  intervals: arrayOf(intervalStatisticParser),
  trace: arrayOf(intervalStatisticParser),
  best: arrayOf(objectOf({ seconds: number, start: number, watts: number })),
  changes: arrayOf(objectOf({ tick: number, intensity: number, target: number, erg: number })),
  zones: refined(arrayOf(number), (zones, path) =>
    zones.length === ZONE_COUNT ? [] : [issue(path, "format", "expected 7 zone counts")],
  ),
  drift: optionalNumber,
  valid: number,
  matched: number,
});

export const rideReviewParser: Parser<RideReview> = objectOf({
  summary: nullableOf(reviewSummaryParser),
  rpe: optionalNumber,
  note: string,
});
