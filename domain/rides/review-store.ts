// Reading and saving a ride's review document in the rider's partition.
import type { PartitionDocuments } from "../documents/partition-documents";
import { isJsonValue } from "../documents/envelope";
import { localRidesParser } from "../records/local-ride";
import {
  MAX_NOTE_CHARACTERS,
  blank,
  reviewKey,
  rideReviewParser,
  type RideReview,
} from "./ride-review";

export interface ReviewPartition {
  readonly documents: PartitionDocuments;
}

/** The stored review, or the blank one when there is none; throws "Read failed" otherwise. */
export async function readReview(partition: ReviewPartition, rideId: string): Promise<RideReview> {
  const read = await partition.documents.read(reviewKey(rideId), rideReviewParser);
  if (!read.ok) throw new Error("Read failed");
  return read.value ?? blank;
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" &&
  value !== null &&
  !Array.isArray(value) &&
  Object.getPrototypeOf(value) === Object.prototype;

function acceptable(review: Record<string, unknown>): boolean {
  const { note, rpe } = review;
  if (typeof note === "string" && note.length > MAX_NOTE_CHARACTERS) return false;
  if (rpe !== null && !(Number.isInteger(rpe) && (rpe as number) >= 1 && (rpe as number) <= 10))
    return false;
  // Anything the reader would refuse would make the review unreadable for good.
  return rideReviewParser(review, "$").ok && isJsonValue(review);
}

/**
 * Merges blank, the stored review and the patch (later members win) and writes the result, in one
 * transaction that first checks the ride exists. A patch carrying a summary is written past the
 * storage reserve: it is the ride's own analysis, saved as the ride is finalized. Answers whether
 * the review was written; never throws.
 */
export async function saveReview(
  partition: ReviewPartition,
  rideId: string,
  patch: Partial<RideReview>,
): Promise<boolean> {
  try {
    if (!isPlainObject(patch)) return false;
    return await partition.documents.transaction(async (ops) => {
      const rides = await ops.read("rides", localRidesParser);
      if (!rides.ok || !rides.value?.some((ride) => ride.rideId === rideId)) return false;
      const name = reviewKey(rideId);
      const stored = await ops.read(name, rideReviewParser);
      if (!stored.ok) return false;
      const merged = { ...blank, ...stored.value, ...patch };
      if (!acceptable(merged)) return false;
      const bypassReserve = patch.summary !== undefined && patch.summary !== null;
      const written = await ops.write(name, merged, { bypassReserve });
      return written.ok;
    });
  } catch {
    return false;
  }
}
