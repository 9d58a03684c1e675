// The closed value lists of the rider's records.

export const INTERFACE_LOCALES = Object.freeze(["es-MX", "en"] as const);
export type InterfaceLocale = (typeof INTERFACE_LOCALES)[number];

export const UNIT_SYSTEMS = Object.freeze(["metric", "imperial"] as const);
export type UnitSystem = (typeof UNIT_SYSTEMS)[number];

export const FTP_SOURCES = Object.freeze(["manual", "assessment_accepted"] as const);
export type FtpSource = (typeof FTP_SOURCES)[number];

export const RIDE_OUTCOMES = Object.freeze(["completed", "ended_early"] as const);
export type RideOutcome = (typeof RIDE_OUTCOMES)[number];

export const RIDE_RECORDING_STATUSES = Object.freeze(["recording", "finalizing"] as const);
export type RideRecordingStatus = (typeof RIDE_RECORDING_STATUSES)[number];

export const PENDING_DELETION_STATES = Object.freeze(["pending", "verified_gone"] as const);
export type PendingDeletionState = (typeof PENDING_DELETION_STATES)[number];
