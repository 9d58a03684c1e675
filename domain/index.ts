// Public names of the domain package.
export * from "./validation/result";
export {
  atRoot,
  string,
  nonEmptyString,
  number,
  integer,
  positiveInteger,
  nonNegativeInteger,
  nonNegativeNumber,
  optionalOf,
  literalUnion,
  arrayOf,
  nullableOf,
  refined,
  objectOf,
  isUnknownArray,
  keyPath,
  type Parser,
  type RootParser,
  type OptionalField,
  type ObjectFields,
  type ObjectValue,
} from "./validation/parsers";
export {
  uuidV7Parser,
  parseUuidV7,
  riderAccountIdParser,
  parseRiderAccountId,
  ftpRecordIdParser,
  parseFtpRecordId,
  catalogWorkoutIdParser,
  parseCatalogWorkoutId,
  workoutVersionIdParser,
  parseWorkoutVersionId,
  workoutCollectionIdParser,
  parseWorkoutCollectionId,
  rideIdParser,
  parseRideId,
  rideRecordingIdParser,
  parseRideRecordingId,
  consentReceiptIdParser,
  parseConsentReceiptId,
  privacyRequestIdParser,
  parsePrivacyRequestId,
} from "./validation/identifiers";
export * from "./validation/units";
export { createUuidV7, type UuidV7Ports } from "./validation/uuid-v7";
export { sha256Bytes, sha256Text } from "./hashing/sha256";
export { canonicalize, canonicalSha256 } from "./hashing/canonical-json";
export * from "./async/deadlines";
