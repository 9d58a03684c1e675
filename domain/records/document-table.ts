// The payload of each known local document of a rider partition.
import type { Parser } from "../validation/parsers";
import {
  accountBindingParser,
  catalogPointerParser,
  ftpRecordsParser,
  generatedWorkoutsParser,
  partitionPayloadParser,
  pendingDeletionsParser,
  rideSyncParser,
  voiceCoachParser,
  weeklyGoalParser,
} from "./document-payloads";
import { localRidesParser } from "./local-ride";
import { riderProfileParser, rideRecordingParser } from "./rider-records";

export const DOCUMENT_PAYLOAD_PARSERS = Object.freeze({
  partition: partitionPayloadParser,
  profile: riderProfileParser,
  "ftp-records": ftpRecordsParser,
  "catalog-pointer": catalogPointerParser,
  recording: rideRecordingParser,
  "pending-deletions": pendingDeletionsParser,
  rides: localRidesParser,
  account: accountBindingParser,
  "ride-sync": rideSyncParser,
  "generated-workouts": generatedWorkoutsParser,
  "weekly-goal": weeklyGoalParser,
  "voice-coach": voiceCoachParser,
}) satisfies Readonly<Record<string, Parser<unknown>>>;

export type KnownDocumentName = keyof typeof DOCUMENT_PAYLOAD_PARSERS;

export function documentPayloadParser(name: string): Parser<unknown> | null {
  return Object.prototype.hasOwnProperty.call(DOCUMENT_PAYLOAD_PARSERS, name)
    ? DOCUMENT_PAYLOAD_PARSERS[name as KnownDocumentName]
    : null;
}
