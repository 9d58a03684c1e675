// Public names of the ride reviews.
export {
  blank,
  reviewKey,
  rideReviewParser,
  MAX_NOTE_CHARACTERS,
  type RideReview,
  type ReviewSummary,
  type IntervalStatistic,
  type BestEffort,
  type ReviewChange,
} from "./ride-review";
export { summarize, type SegmentSpan } from "./summarize";
export { bestEfforts, windows } from "./best-efforts";
export { readReview, saveReview, type ReviewPartition } from "./review-store";
export { reviewedMetrics } from "./reviewed-metrics";
export { withoutOverwrittenSamples } from "./overwritten-samples";
export type { ReplayedJournalLine, JournalSampleEffect, JournalEventEffect } from "./journal-line";
