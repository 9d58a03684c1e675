// How storage and journal-recovery failures read to the finalizer: a failure the data itself
// causes (a corrupt document, a schema from a newer build, an invalid recording) makes the
// recording invalid for good; anything else is worth trying again.
import type { StoreFailure } from "../documents/failures";
import type { JournalFailure } from "../journal/journal-failures";

export type FinalizeFailureReason = "invalid-recording" | "store" | "io";

export function storageFailureReason(failure: StoreFailure): "invalid-recording" | "store" {
  return failure.kind === "corrupt" || failure.kind === "unsupported-schema"
    ? "invalid-recording"
    : "store";
}

export function recoveryFailureReason(failure: JournalFailure): "invalid-recording" | "io" {
  if (failure.kind === "invalid") return "invalid-recording";
  if (failure.kind === "store" && storageFailureReason(failure.failure) === "invalid-recording")
    return "invalid-recording";
  return "io";
}
