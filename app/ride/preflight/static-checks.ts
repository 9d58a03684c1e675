// The checks that need no radio: the workout content, the FTP, free storage and a recording left
// behind. Every probe runs first; only then is the guard asked whether this refresh is still
// wanted, so an abandoned refresh writes nothing.
import type { RideContent } from "../../../domain/content/ride-content";
import { verifyContentHash } from "../../../domain/content/ride-content";
import { targetWattsAt } from "../../../domain/content/targets";
import { JOURNAL_START_RESERVE_BYTES } from "../../../domain/journal";
import { preflightCheck, type PreflightCheck } from "./checks";
import type { PreflightFtp, PreflightSnapshot } from "./preflight-snapshot";
import type { PreflightStore } from "./preflight-store";

export interface CatalogVersion {
  readonly preview: { readonly name: string };
  readonly content: RideContent;
}

export interface PreflightCatalog {
  getVersion(versionId: string): CatalogVersion | null | Promise<CatalogVersion | null>;
  loadVersion?(versionId: string): Promise<CatalogVersion | null>;
}

/** What the finalizer reports about a recording left in the partition. */
export type RecordingInspection =
  | { readonly kind: "none" }
  | { readonly kind: "active" }
  | { readonly kind: "sealed"; readonly recordingId: string }
  | { readonly kind: "interrupted"; readonly recordingId: string }
  | {
      readonly kind: "unreadable";
      readonly recordingId: string | null;
      /** Worth retrying. */
      readonly transient: boolean;
    };

export interface StaticCheckPorts {
  readonly catalog: () => PreflightCatalog | null;
  readonly sha256Text: (text: string) => string;
  readonly currentFtp: () => PreflightFtp | null | Promise<PreflightFtp | null>;
  readonly availableBytes: () => number | Promise<number>;
  readonly inspectRecording: () => Promise<RecordingInspection>;
}

const UNREADABLE: RecordingInspection = Object.freeze({
  kind: "unreadable",
  recordingId: null,
  transient: false,
});

async function findVersion(
  catalog: PreflightCatalog | null,
  versionId: string,
): Promise<CatalogVersion | null> {
  if (catalog === null) return null;
  try {
    const found = await catalog.getVersion(versionId);
    if (found) return found;
    return (await catalog.loadVersion?.(versionId)) ?? null;
  } catch {
    return null;
  }
}

function settleSync<T>(read: () => T | null): T | null {
  try {
    return read();
  } catch {
    return null;
  }
}

async function settle<T>(probe: () => T | Promise<T>, fallback: T): Promise<T> {
  try {
    return await probe();
  } catch {
    return fallback;
  }
}

/**
 * The journal writes FIT files and ride records with a whole-watt FTP, so anything else is not a
 * usable FTP and stops here.
 */
function usableFtp(ftp: PreflightFtp | null): PreflightFtp | null {
  return ftp !== null && Number.isInteger(ftp.ftpWatts) && ftp.ftpWatts > 0 ? ftp : null;
}

function freeBytes(probed: unknown): number | null {
  return typeof probed === "number" && Number.isFinite(probed) && probed >= 0 ? probed : null;
}

export function recordingCheck(
  inspection: RecordingInspection,
  snapshot: Pick<PreflightSnapshot, "finalizing" | "finalizeFailure">,
): PreflightCheck {
  const blocked = (reason: PreflightCheck["reason"], recovery?: PreflightCheck["recovery"]) =>
    preflightCheck("recording", "blocked", reason, recovery);
  if (inspection.kind === "none") return preflightCheck("recording", "ok", "ready");
  if (snapshot.finalizing) return preflightCheck("recording", "pending", "recording-finalizing");
  switch (inspection.kind) {
    case "active":
      return blocked("recording-in-progress");
    case "sealed":
      if (snapshot.finalizeFailure === null) {
        return blocked("recording-sealed", "finalize-recording");
      }
      return snapshot.finalizeFailure === "invalid-recording"
        ? blocked("recording-unprocessable", "discard-recording")
        : blocked("recording-finalize-failed", "finalize-recording");
    case "interrupted":
      return blocked("recording-present", "discard-recording");
    case "unreadable":
      if (!inspection.transient) return blocked("recording-unreadable", "discard-recording");
      return inspection.recordingId === null
        ? blocked("recording-unreadable", "recheck-recording")
        : blocked("recording-unreadable", "finalize-recording");
  }
}

export async function refreshStaticChecks(
  versionId: string,
  ports: StaticCheckPorts,
  store: PreflightStore,
  guard: () => boolean,
): Promise<void> {
  const version = await findVersion(settleSync(ports.catalog), versionId);
  const verified =
    version !== null && verifyContentHash(version.content, ports.sha256Text).ok
      ? version.content
      : null;
  const [ftpRead, bytes, inspection] = await Promise.all([
    settle(ports.currentFtp, null),
    settle(ports.availableBytes, Number.NaN),
    settle(ports.inspectRecording, UNREADABLE),
  ]);
  if (!guard()) return;

  const ftp = usableFtp(ftpRead);
  const availableBytes = freeBytes(bytes);
  const snapshot = store.getSnapshot();
  const recording = recordingCheck(inspection, snapshot);
  const pendingRecordingId =
    inspection.kind === "sealed" ||
    inspection.kind === "interrupted" ||
    inspection.kind === "unreadable"
      ? inspection.recordingId
      : null;
  store.update({
    workoutName: version?.preview.name ?? null,
    content: verified,
    ftp,
    firstTargetWatts:
      verified !== null && ftp !== null
        ? targetWattsAt(verified, 0, { ftpWatts: ftp.ftpWatts, intensityPercent: 100 })
        : null,
    availableBytes,
    pendingRecordingId,
    ...(inspection.kind === "none" && { finalizeFailure: null }),
  });

  store.check(
    verified !== null
      ? preflightCheck("content", "ok", "ready")
      : preflightCheck(
          "content",
          "blocked",
          version === null ? "content-unavailable" : "content-corrupt",
          "back-to-library",
        ),
  );
  store.check(
    ftp !== null
      ? preflightCheck("ftp", "ok", "ready")
      : preflightCheck("ftp", "blocked", "no-ftp", "open-settings"),
  );
  store.check(
    availableBytes === null
      ? preflightCheck("storage", "blocked", "probe-failed", "open-settings")
      : availableBytes >= JOURNAL_START_RESERVE_BYTES
        ? preflightCheck("storage", "ok", "ready")
        : preflightCheck("storage", "blocked", "low-storage", "open-settings"),
  );
  store.check(recording);
}
