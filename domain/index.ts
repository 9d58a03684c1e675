// Public names of the domain package.
export * from "./validation/result";
export {
  atRoot,
  boolean,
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
  reRooted,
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
export {
  SUPPORTED_CONTENT_SCHEMA_VERSION,
  FTP_ASSESSMENT_RULES,
  rideContentParser,
  parseRideContent,
  toWireRideContent,
  computeContentHash,
  verifyContentHash,
  type RideContent,
  type WorkoutSegment,
  type TimedInstruction,
  type FtpAssessmentProtocol,
  type FtpAssessmentRule,
  type ExecutionContent,
} from "./content/ride-content";
export {
  wattsForFtpPercent,
  ftpPercentAt,
  targetWattsAt,
  expandTargetPercents,
  expandTargetWatts,
  type TargetOptions,
  type SegmentedContent,
} from "./content/targets";
export { workoutSteps, type WorkoutStep } from "./content/steps";
export {
  FTP_ZONE_BOUNDARIES,
  ftpZoneIndex,
  immutableZoneSeconds,
  zoneFocusParser,
  type ZoneFocus,
  type ZoneSeconds,
} from "./content/zones";
export {
  plannedDurationSeconds,
  plannedAverageFtpPercent,
  plannedPeakFtpPercent,
  plannedKilojoules,
  plannedNormalizedPowerWatts,
  plannedIntensityFactor,
  plannedTss,
  plannedTimeInZoneSeconds,
  zoneFocus,
} from "./content/planned-metrics";
export {
  GENERATED_WORKOUT_LIMITS,
  buildGeneratedWorkout,
  type GeneratedWorkout,
  type GeneratedWorkoutOptions,
} from "./content/generated-workout";
export * from "./ftp/classify-ftp";
export * from "./ftp/ftp-suggestion";
export * from "./ftp/current-ftp";
export * from "./records/value-lists";
export * from "./records/rider-records";
export * from "./records/local-ride";
export * from "./records/document-payloads";
export * from "./records/document-table";
export * from "./catalog/catalog-records";
export * from "./catalog/catalog-entry";
export * from "./catalog/catalog-manifest";
export * from "./catalog/catalog-provenance";
export {
  parseCatalogBundle,
  CATALOG_BUNDLE_FORMAT,
  type CatalogBundle,
} from "./catalog/catalog-bundle";
export * from "./engine";
export * from "./journal";
export * from "./finalizer";
