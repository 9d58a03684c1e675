// Identifier parsers: every record id of the web tier is a lowercase UUID version 7; backend
// account ids (and the partition ids that stand for the rider locally) are any RFC 4122 version.
import { atRoot, type Parser } from "./parsers";
import { err, issue, ok } from "./result";

export const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const RIDER_ACCOUNT_ID =
  /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

export function patternParser(pattern: RegExp, message: string): Parser<string> {
  return (value, path) => {
    if (typeof value !== "string") return err([issue(path, "type", "expected a string")]);
    return pattern.test(value) ? ok(value) : err([issue(path, "format", message)]);
  };
}

const UUID_V7_MESSAGE = "expected a lowercase UUIDv7 string";

export const uuidV7Parser = patternParser(UUID_V7, UUID_V7_MESSAGE);
export const parseUuidV7 = atRoot(uuidV7Parser);

export const riderAccountIdParser = patternParser(
  RIDER_ACCOUNT_ID,
  "expected a lowercase RFC 4122 UUID string",
);
export const parseRiderAccountId = atRoot(riderAccountIdParser);

export const ftpRecordIdParser = uuidV7Parser;
export const parseFtpRecordId = parseUuidV7;
export const catalogWorkoutIdParser = uuidV7Parser;
export const parseCatalogWorkoutId = parseUuidV7;
export const workoutVersionIdParser = uuidV7Parser;
export const parseWorkoutVersionId = parseUuidV7;
export const workoutCollectionIdParser = uuidV7Parser;
export const parseWorkoutCollectionId = parseUuidV7;
export const rideIdParser = uuidV7Parser;
export const parseRideId = parseUuidV7;
export const rideRecordingIdParser = uuidV7Parser;
export const parseRideRecordingId = parseUuidV7;
export const consentReceiptIdParser = uuidV7Parser;
export const parseConsentReceiptId = parseUuidV7;
export const privacyRequestIdParser = uuidV7Parser;
export const parsePrivacyRequestId = parseUuidV7;
