// A finalized ride as kept in the rider's history.
import { ftpRecordIdParser, rideIdParser, workoutVersionIdParser } from "../validation/identifiers";
import {
  arrayOf,
  literalUnion,
  nonNegativeInteger,
  nonNegativeNumber,
  nullableOf,
  objectOf,
  positiveInteger,
  type Parser,
} from "../validation/parsers";
import { sha256HexParser, utcInstantParser } from "../validation/units";
import { RIDE_OUTCOMES, type RideOutcome } from "./value-lists";

export interface LocalRide {
  readonly rideId: string;
  readonly workoutVersionId: string;
  readonly contentHash: string;
  readonly ftpRecordId: string;
  readonly ftpWatts: number;
  readonly intensityPercent: number;
  readonly outcome: RideOutcome;
  readonly startedAt: string;
  readonly endedAt: string;
  readonly plannedSeconds: number;
  readonly activeSeconds: number;
  readonly elapsedSeconds: number;
  readonly completionRatio: number;
  readonly averagePowerWatts: number | null;
  readonly normalizedPowerWatts: number | null;
  readonly maxPowerWatts: number | null;
  readonly kilojoules: number;
  readonly intensityFactor: number | null;
  readonly tss: number | null;
  readonly averageCadenceRpm: number | null;
  readonly maxCadenceRpm: number | null;
  readonly averageHeartRateBpm: number | null;
  readonly maxHeartRateBpm: number | null;
  readonly ftpSuggestion: { readonly watts: number; readonly ruleVersion: number } | null;
  readonly fit: { readonly byteCount: number; readonly sha256: string };
  readonly finalizedAt: string;
}

const optionalFigure = nullableOf(nonNegativeNumber);

export const localRideParser: Parser<LocalRide> = objectOf({
  rideId: rideIdParser,
  workoutVersionId: workoutVersionIdParser,
  contentHash: sha256HexParser,
  ftpRecordId: ftpRecordIdParser,
  ftpWatts: positiveInteger,
  intensityPercent: positiveInteger,
  outcome: literalUnion(RIDE_OUTCOMES, "unknown-status"),
  startedAt: utcInstantParser,
  endedAt: utcInstantParser,
  plannedSeconds: nonNegativeInteger,
  activeSeconds: positiveInteger,
  elapsedSeconds: nonNegativeInteger,
  completionRatio: nonNegativeNumber,
  averagePowerWatts: optionalFigure,
  normalizedPowerWatts: optionalFigure,
  maxPowerWatts: optionalFigure,
  kilojoules: nonNegativeNumber,
  intensityFactor: optionalFigure,
  tss: optionalFigure,
  averageCadenceRpm: optionalFigure,
  maxCadenceRpm: optionalFigure,
  averageHeartRateBpm: optionalFigure,
  maxHeartRateBpm: optionalFigure,
  ftpSuggestion: nullableOf(objectOf({ watts: positiveInteger, ruleVersion: positiveInteger })),
  fit: objectOf({ byteCount: positiveInteger, sha256: sha256HexParser }),
  finalizedAt: utcInstantParser,
});

export const localRidesParser: Parser<readonly LocalRide[]> = arrayOf(localRideParser);

export function toWireLocalRide(ride: LocalRide): LocalRide {
  return {
    rideId: ride.rideId,
    workoutVersionId: ride.workoutVersionId,
    contentHash: ride.contentHash,
    ftpRecordId: ride.ftpRecordId,
    ftpWatts: ride.ftpWatts,
    intensityPercent: ride.intensityPercent,
    outcome: ride.outcome,
    startedAt: ride.startedAt,
    endedAt: ride.endedAt,
    plannedSeconds: ride.plannedSeconds,
    activeSeconds: ride.activeSeconds,
    elapsedSeconds: ride.elapsedSeconds,
    completionRatio: ride.completionRatio,
    averagePowerWatts: ride.averagePowerWatts,
    normalizedPowerWatts: ride.normalizedPowerWatts,
    maxPowerWatts: ride.maxPowerWatts,
    kilojoules: ride.kilojoules,
    intensityFactor: ride.intensityFactor,
    tss: ride.tss,
    averageCadenceRpm: ride.averageCadenceRpm,
    maxCadenceRpm: ride.maxCadenceRpm,
    averageHeartRateBpm: ride.averageHeartRateBpm,
    maxHeartRateBpm: ride.maxHeartRateBpm,
    ftpSuggestion:
      ride.ftpSuggestion === null
        ? null
        : { watts: ride.ftpSuggestion.watts, ruleVersion: ride.ftpSuggestion.ruleVersion },
    fit: { byteCount: ride.fit.byteCount, sha256: ride.fit.sha256 },
    finalizedAt: ride.finalizedAt,
  };
}
