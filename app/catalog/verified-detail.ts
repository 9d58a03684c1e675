// A session is trusted only when it is the very version its preview promises: its content parses,
// names the preview's version, carries the preview's content hash and that hash verifies, and its
// interval list hashes to the preview's intervals hash.
import { parseRideContent, verifyContentHash } from "../../domain/content/ride-content";
import { canonicalSha256 } from "../../domain/hashing/canonical-json";
import { sha256Text } from "../../domain/hashing/sha256";
import {
  CATALOG_ERRORS,
  type CatalogPreview,
  type IntervalMark,
  type WorkoutDetail,
} from "./catalog-types";
import { isRecord } from "./is-record";

/** A list the canonical writer refuses (a cycle, a value JSON lacks) can match no hash. */
function intervalsHashOf(intervals: unknown, sha256: (text: string) => string): string | null {
  try {
    return canonicalSha256(intervals, sha256);
  } catch {
    return null;
  }
}

export function verifiedDetail(
  preview: CatalogPreview,
  session: unknown,
  sha256: (text: string) => string = sha256Text,
): WorkoutDetail {
  if (!isRecord(session) || !("content" in session) || !Array.isArray(session.intervals)) {
    throw new Error(CATALOG_ERRORS.invalidSession);
  }
  const parsed = parseRideContent(session.content);
  if (
    !parsed.ok ||
    parsed.value.workoutVersionId !== preview.versionId ||
    parsed.value.contentHash !== preview.contentHash ||
    !verifyContentHash(parsed.value, sha256).ok ||
    intervalsHashOf(session.intervals, sha256) !== preview.intervalsHash
  ) {
    throw new Error(CATALOG_ERRORS.integrityMismatch);
  }
  return {
    version: { id: preview.versionId },
    preview: preview.preview,
    zoneFocus: preview.zoneFocus,
    content: parsed.value,
    intervals: session.intervals as readonly IntervalMark[],
  };
}
