// A sealed recording turned into its two results, the LocalRide record and the FIT file's bytes,
// with nothing written anywhere: the finalizer decides what to store.
import { plannedDurationSeconds } from "../content/planned-metrics";
import type { RideRecording } from "../documents/repositories";
import type { EngineState } from "../engine/engine-types";
import { computeFtpSuggestion } from "../ftp/ftp-suggestion";
import type { JournalLine } from "../journal/journal-line";
import type { RecordingHeader } from "../journal/recording-documents";
import { localRideParser, toWireLocalRide, type LocalRide } from "../records/local-ride";
import type { RideOutcome } from "../records/value-lists";
import { rideIdParser } from "../validation/identifiers";
import { nonNegativeInteger } from "../validation/parsers";
import { createFitWriter, validateFitFile } from "../../fit/index";
import { replayIntoFitWriter, replayMetrics } from "./journal-replay";

export interface BuildInput {
  readonly metadata: RideRecording;
  readonly header: RecordingHeader;
  readonly entries: readonly JournalLine[];
  readonly snapshot: EngineState;
}

export interface BuildOptions {
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly finalizedAtMs: number;
}

export type BuildRefusal = "no-ended" | "invalid-fit" | "invalid-ride";

export type BuildResult =
  | {
      readonly ok: true;
      readonly value: { readonly ride: LocalRide; readonly fitBytes: Uint8Array };
    }
  | { readonly ok: false; readonly reason: BuildRefusal };

const refused = (reason: BuildRefusal): BuildResult => ({ ok: false, reason });

/** From the end: a discarded event first means no ending; an ended event gives it. */
function terminalOf(
  entries: readonly JournalLine[],
): { readonly outcome: RideOutcome; readonly wallMs: number } | null {
  for (let i = entries.length - 1; i >= 0; i--) {
    const { effect, wallMs } = entries[i]!;
    if (effect.kind !== "journalEvent") continue;
    if (effect.event === "discarded") return null;
    if (effect.event === "ended" && "outcome" in effect) return { outcome: effect.outcome, wallMs };
  }
  return null;
}

function lastIntensityPercent(entries: readonly JournalLine[]): number | null {
  for (let i = entries.length - 1; i >= 0; i--) {
    const { effect } = entries[i]!;
    if (
      effect.kind === "journalEvent" &&
      effect.event === "intensity-changed" &&
      "percent" in effect
    )
      return effect.percent;
  }
  return null;
}

const isoOf = (ms: number): string | null => {
  try {
    return new Date(ms).toISOString();
  } catch {
    return null;
  }
};

export function buildFinalizedRide(input: BuildInput, options: BuildOptions): BuildResult {
  const { metadata, header, entries, snapshot } = input;
  const terminal = terminalOf(entries);
  if (terminal === null) return refused("no-ended");

  const created = createFitWriter({
    startedAtWallMs: header.startedAtWallMs,
    ftpWatts: header.ftpWatts,
    sha256: options.sha256Bytes,
  });
  if (!created.ok) return refused("invalid-fit");
  if (!replayIntoFitWriter(created.value, entries, header.startedAtWallMs).ok)
    return refused("invalid-fit");
  const fit = created.value.finalize(terminal.outcome);
  if (!fit.ok) return refused("invalid-fit");
  const validated = validateFitFile(fit.value.bytes);
  if (!validated.ok) return refused("invalid-fit");

  const metrics = replayMetrics(entries);
  let plannedSeconds: number;
  try {
    plannedSeconds = plannedDurationSeconds(snapshot.content);
  } catch {
    return refused("invalid-ride");
  }
  const rideId = rideIdParser(metadata.id, "$");
  if (!rideId.ok || !nonNegativeInteger(plannedSeconds, "$").ok) return refused("invalid-ride");
  const suggestion = computeFtpSuggestion(snapshot, metrics);
  const startedAt = isoOf(header.startedAtWallMs);
  const endedAt = isoOf(terminal.wallMs);
  const finalizedAt = isoOf(options.finalizedAtMs);
  if (startedAt === null || endedAt === null || finalizedAt === null)
    return refused("invalid-ride");

  const ride: LocalRide = {
    rideId: rideId.value,
    workoutVersionId: metadata.workoutVersionId,
    contentHash: header.contentHash,
    ftpRecordId: metadata.ftpRecordId,
    ftpWatts: header.ftpWatts,
    intensityPercent: lastIntensityPercent(entries) ?? snapshot.intensityPercent,
    outcome: terminal.outcome,
    startedAt,
    endedAt,
    plannedSeconds,
    activeSeconds: metrics.activeSeconds,
    elapsedSeconds: validated.value.totalElapsedSeconds,
    completionRatio: metrics.completionRatio(plannedSeconds),
    averagePowerWatts: metrics.averagePowerWatts,
    normalizedPowerWatts: metrics.normalizedPowerWatts,
    maxPowerWatts: metrics.maxPowerWatts,
    kilojoules: metrics.kilojoules,
    intensityFactor: metrics.intensityFactor(header.ftpWatts),
    tss: metrics.tss(header.ftpWatts),
    averageCadenceRpm: metrics.averageCadenceRpm,
    maxCadenceRpm: metrics.maxCadenceRpm,
    averageHeartRateBpm: metrics.averageHeartRateBpm,
    maxHeartRateBpm: metrics.maxHeartRateBpm,
    ftpSuggestion:
      suggestion === null ? null : { watts: suggestion.watts, ruleVersion: suggestion.ruleVersion },
    fit: { byteCount: fit.value.byteCount, sha256: fit.value.sha256 },
    finalizedAt,
  };
  // The record is checked in the plain JSON form it is stored in.
  let plain: unknown;
  try {
    plain = JSON.parse(JSON.stringify(toWireLocalRide(ride)));
  } catch {
    return refused("invalid-ride");
  }
  const parsed = localRideParser(plain, "$");
  if (!parsed.ok) return refused("invalid-ride");
  return { ok: true, value: { ride: parsed.value, fitBytes: fit.value.bytes } };
}
