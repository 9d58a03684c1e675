// Payloads of the rider's local documents. Records nested in a payload (ids, instants, figures,
// ride content, FTP records, pending deletions) report their issues from their own root "$", not
// from the document path.
import type { GeneratedWorkout } from "../content/generated-workout";
import { parseRideContent } from "../content/ride-content";
import { zoneFocusParser } from "../content/zones";
import {
  parseRideId,
  parseRiderAccountId,
  parseWorkoutVersionId,
  patternParser,
  UUID_V7,
} from "../validation/identifiers";
import {
  arrayOf,
  literalUnion,
  nullableOf,
  objectOf,
  optionalOf,
  refined,
  string,
  type Parser,
  type RootParser,
} from "../validation/parsers";
import { err, issue, ok, type Issue } from "../validation/result";
import {
  parseIntensityFactor,
  parseSeconds,
  parseSha256Hex,
  parseTss,
  parseUtcInstant,
} from "../validation/units";
import {
  parseFtpRecord,
  parsePendingDeletion,
  type FtpRecord,
  type PendingDeletion,
} from "./rider-records";
import { INTERFACE_LOCALES, type InterfaceLocale } from "./value-lists";

/** A one-argument parse as a parser that ignores the path it is given. */
export function asParser<T>(parse: RootParser<T>): Parser<T> {
  return (value) => parse(value);
}

const utcInstantParser = asParser(parseUtcInstant);
const sha256HexParser = asParser(parseSha256Hex);
const accountIdParser = asParser(parseRiderAccountId);

/** Refuses a list holding two entries with the same key; runs only once every entry parsed. */
function oneEntryPer<T>(keyOf: (entry: T) => string, message: string) {
  return (entries: readonly T[], path: string): Issue[] => {
    const keys = new Set(entries.map(keyOf));
    return keys.size === entries.length ? [] : [issue(path, "format", message)];
  };
}

export interface RootPayload {
  readonly activePartitionId: string;
}
export const rootPayloadParser: Parser<RootPayload> = objectOf({
  activePartitionId: accountIdParser,
});

export interface PartitionPayload {
  readonly partitionId: string;
  readonly createdAt: string;
}
export const partitionPayloadParser: Parser<PartitionPayload> = objectOf({
  partitionId: accountIdParser,
  createdAt: utcInstantParser,
});

/** Ties the partition to a backend account. */
export interface AccountBinding {
  readonly accountId: string;
  readonly boundAt: string;
}
export const accountBindingParser: Parser<AccountBinding> = objectOf({
  accountId: accountIdParser,
  boundAt: utcInstantParser,
});

export interface CatalogPointer {
  readonly manifestSha256: string;
}
export const catalogPointerParser: Parser<CatalogPointer> = objectOf({
  manifestSha256: sha256HexParser,
});

export const ftpRecordsParser: Parser<readonly FtpRecord[]> = arrayOf(asParser(parseFtpRecord));

export const pendingDeletionsParser: Parser<readonly PendingDeletion[]> = arrayOf(
  asParser(parsePendingDeletion),
);

export interface RideSyncEntry {
  readonly rideId: string;
  readonly state: "synced" | "quarantined";
  readonly reason?: "file_mismatch" | "rejected";
  readonly at: string;
}

export interface PendingConsent {
  readonly receiptId: string;
  readonly action: "affirmed" | "withdrawn";
  readonly policyVersion: string;
  readonly locale: InterfaceLocale;
  readonly clientRelease: string;
  readonly platform: "android" | "ios" | "macos" | "windows";
}

export interface RideSyncPayload {
  readonly rides: readonly RideSyncEntry[];
  readonly consent: { readonly declinedAt?: string; readonly pending?: PendingConsent };
}

const pendingConsentParser: Parser<PendingConsent> = objectOf({
  receiptId: patternParser(UUID_V7, "expected a UUIDv7"),
  action: literalUnion(["affirmed", "withdrawn"], "format"),
  policyVersion: patternParser(/^[\s\S]+$/, "expected a policy version"),
  locale: literalUnion(INTERFACE_LOCALES, "format"),
  clientRelease: patternParser(/^[0-9A-Za-z._+-]{1,64}$/, "expected a release"),
  platform: literalUnion(["android", "ios", "macos", "windows"], "format"),
});

export const rideSyncParser: Parser<RideSyncPayload> = objectOf({
  rides: refined(
    arrayOf(
      objectOf({
        rideId: asParser(parseRideId),
        state: literalUnion(["synced", "quarantined"], "format"),
        reason: optionalOf(literalUnion(["file_mismatch", "rejected"], "format")),
        at: utcInstantParser,
      }),
    ),
    oneEntryPer((entry) => entry.rideId, "expected one entry per Ride"),
  ),
  consent: objectOf({
    declinedAt: optionalOf(utcInstantParser),
    pending: optionalOf(pendingConsentParser),
  }),
});

export const EMPTY_RIDE_SYNC: RideSyncPayload = Object.freeze({
  rides: Object.freeze([]),
  consent: Object.freeze({}),
});

/** A generated workout as the rider keeps it, with its local bookkeeping. */
export interface GeneratedWorkoutEntry extends GeneratedWorkout {
  readonly createdAt: string;
  readonly hiddenAt: string | null;
  readonly state: "pending" | "synced" | "deleting";
}

export interface GeneratedWorkoutsPayload {
  readonly noticeVersion: string | null;
  readonly workouts: readonly GeneratedWorkoutEntry[];
  readonly deletedIds: readonly string[];
}

export const generatedWorkoutsParser: Parser<GeneratedWorkoutsPayload> = objectOf({
  noticeVersion: nullableOf(string),
  workouts: refined(
    arrayOf(
      objectOf({
        id: asParser(parseWorkoutVersionId),
        name: string,
        description: string,
        durationSeconds: asParser(parseSeconds),
        plannedTss: asParser(parseTss),
        plannedIntensityFactor: asParser(parseIntensityFactor),
        zoneFocus: zoneFocusParser,
        content: asParser(parseRideContent),
        createdAt: utcInstantParser,
        hiddenAt: nullableOf(utcInstantParser),
        state: literalUnion(["pending", "synced", "deleting"], "format"),
      }),
    ),
    oneEntryPer((entry) => entry.id, "expected one entry per id"),
  ),
  deletedIds: arrayOf(string),
});

export const EMPTY_GENERATED_WORKOUTS: GeneratedWorkoutsPayload = Object.freeze({
  noticeVersion: null,
  workouts: Object.freeze([]),
  deletedIds: Object.freeze([]),
});

export interface WeeklyGoal {
  readonly minutes: number;
}

export const maxGoal = 10_080;
export const goalStep = 30;
export const defaultGoal: WeeklyGoal = Object.freeze({ minutes: 300 });

// Every refusal of the minutes, a value of the wrong type included, is the one goal refusal.
const isGoalMinutes = (minutes: unknown): minutes is number =>
  typeof minutes === "number" &&
  Number.isInteger(minutes) &&
  minutes > 0 &&
  minutes <= maxGoal &&
  minutes % goalStep === 0;

const goalMinutesParser: Parser<number> = (minutes, path) =>
  isGoalMinutes(minutes)
    ? ok(minutes)
    : err([issue(path, "format", "Expected half-hour increments within one week")]);

export const weeklyGoalParser: Parser<WeeklyGoal> = objectOf({ minutes: goalMinutesParser });

export interface VoiceCoachPayload {
  readonly welcomeVersion?: string | null;
  readonly noticeVersion: string | null;
}

export const voiceCoachParser: Parser<VoiceCoachPayload> = objectOf({
  welcomeVersion: optionalOf(nullableOf(string)),
  noticeVersion: nullableOf(string),
});

export const EMPTY_VOICE_COACH: VoiceCoachPayload = Object.freeze({ noticeVersion: null });
