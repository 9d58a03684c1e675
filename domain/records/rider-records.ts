// The rider's own records: profile, FTP history entries, the suggestion after an assessment, the
// marker of the ride being recorded and pending ride deletions. Locally every `accountId` and
// `riderId` holds the rider partition id.
import {
  ftpRecordIdParser,
  rideIdParser,
  rideRecordingIdParser,
  riderAccountIdParser,
  workoutVersionIdParser,
} from "../validation/identifiers";
import {
  atRoot,
  literalUnion,
  nonEmptyString,
  nullableOf,
  objectOf,
  optionalOf,
  positiveInteger,
  type Parser,
} from "../validation/parsers";
import { utcInstantParser, wattsParser } from "../validation/units";
import {
  FTP_SOURCES,
  INTERFACE_LOCALES,
  PENDING_DELETION_STATES,
  RIDE_RECORDING_STATUSES,
  UNIT_SYSTEMS,
  type FtpSource,
  type InterfaceLocale,
  type PendingDeletionState,
  type RideRecordingStatus,
  type UnitSystem,
} from "./value-lists";

export interface RiderProfile {
  readonly accountId: string;
  readonly currentFtpRecordId: string | null;
  readonly unitSystem: UnitSystem;
  readonly interfaceLocale: InterfaceLocale;
  readonly displayName?: string;
  readonly profileRevision: number;
}

export const riderProfileParser: Parser<RiderProfile> = objectOf({
  accountId: riderAccountIdParser,
  currentFtpRecordId: nullableOf(ftpRecordIdParser),
  unitSystem: literalUnion(UNIT_SYSTEMS, "format"),
  interfaceLocale: literalUnion(INTERFACE_LOCALES, "format"),
  displayName: optionalOf(nonEmptyString),
  profileRevision: positiveInteger,
});
export const parseRiderProfile = atRoot(riderProfileParser);

export function toWireRiderProfile(profile: RiderProfile): RiderProfile {
  return {
    accountId: profile.accountId,
    currentFtpRecordId: profile.currentFtpRecordId,
    unitSystem: profile.unitSystem,
    interfaceLocale: profile.interfaceLocale,
    ...(profile.displayName !== undefined && { displayName: profile.displayName }),
    profileRevision: profile.profileRevision,
  };
}

export interface RiderAccountRef {
  readonly accountId: string;
}

export const riderAccountRefParser: Parser<RiderAccountRef> = objectOf({
  accountId: riderAccountIdParser,
});
export const parseRiderAccountRef = atRoot(riderAccountRefParser);

export interface FtpRecord {
  readonly id: string;
  readonly riderId: string;
  readonly watts: number;
  readonly recordedAt: string;
  readonly source: FtpSource;
}

export const ftpRecordParser: Parser<FtpRecord> = objectOf({
  id: ftpRecordIdParser,
  riderId: riderAccountIdParser,
  watts: wattsParser,
  recordedAt: utcInstantParser,
  source: literalUnion(FTP_SOURCES, "format"),
});
export const parseFtpRecord = atRoot(ftpRecordParser);

export function toWireFtpRecord(record: FtpRecord): FtpRecord {
  return {
    id: record.id,
    riderId: record.riderId,
    watts: record.watts,
    recordedAt: record.recordedAt,
    source: record.source,
  };
}

export interface FtpSuggestionRecord {
  readonly watts: number;
  readonly ruleVersion: number;
  readonly computedFromRideId: string;
}

export const ftpSuggestionParser: Parser<FtpSuggestionRecord> = objectOf({
  watts: wattsParser,
  ruleVersion: positiveInteger,
  computedFromRideId: rideIdParser,
});
export const parseFtpSuggestion = atRoot(ftpSuggestionParser);

export function toWireFtpSuggestion(suggestion: FtpSuggestionRecord): FtpSuggestionRecord {
  return {
    watts: suggestion.watts,
    ruleVersion: suggestion.ruleVersion,
    computedFromRideId: suggestion.computedFromRideId,
  };
}

export interface RideRecording {
  readonly id: string;
  readonly riderId: string;
  readonly workoutVersionId: string;
  readonly ftpRecordId: string;
  readonly startedAt: string;
  readonly status: RideRecordingStatus;
}

export const rideRecordingParser: Parser<RideRecording> = objectOf({
  id: rideRecordingIdParser,
  riderId: riderAccountIdParser,
  workoutVersionId: workoutVersionIdParser,
  ftpRecordId: ftpRecordIdParser,
  startedAt: utcInstantParser,
  status: literalUnion(RIDE_RECORDING_STATUSES, "unknown-status"),
});
export const parseRideRecording = atRoot(rideRecordingParser);

export function toWireRideRecording(recording: RideRecording): RideRecording {
  return {
    id: recording.id,
    riderId: recording.riderId,
    workoutVersionId: recording.workoutVersionId,
    ftpRecordId: recording.ftpRecordId,
    startedAt: recording.startedAt,
    status: recording.status,
  };
}

export interface PendingDeletion {
  readonly rideId: string;
  readonly riderId: string;
  readonly state: PendingDeletionState;
}

export const pendingDeletionParser: Parser<PendingDeletion> = objectOf({
  rideId: rideIdParser,
  riderId: riderAccountIdParser,
  state: literalUnion(PENDING_DELETION_STATES, "unknown-status"),
});
export const parsePendingDeletion = atRoot(pendingDeletionParser);

export function toWirePendingDeletion(deletion: PendingDeletion): PendingDeletion {
  return { rideId: deletion.rideId, riderId: deletion.riderId, state: deletion.state };
}
