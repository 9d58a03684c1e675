// Small valid records of a rider partition, for repository and store tests.
import { PID } from "./store-files";

export const uuid7 = (n: number) =>
  `0190a1b2-c3d4-7${n.toString(16).padStart(3, "0")}-8a9b-0c1d2e3f4a5b`;

export const profileOf = (revision: number, extra: object = {}) => ({
  accountId: PID,
  currentFtpRecordId: null,
  unitSystem: "metric" as const,
  interfaceLocale: "es-MX" as const,
  profileRevision: revision,
  ...extra,
});

export const ftpRecordOf = (n: number, recordedAt: string, extra: object = {}) => ({
  id: uuid7(n),
  riderId: PID,
  watts: 200 + n,
  recordedAt,
  source: "manual" as const,
  ...extra,
});

export const recordingOf = (n: number, extra: object = {}) => ({
  id: uuid7(n),
  riderId: PID,
  workoutVersionId: uuid7(900),
  ftpRecordId: uuid7(901),
  startedAt: "2026-01-05T06:00:00.000Z",
  status: "recording" as const,
  ...extra,
});

export const rideOf = (n: number, sha256 = "a".repeat(64), byteCount = 1000) => ({
  rideId: uuid7(n),
  workoutVersionId: uuid7(900),
  contentHash: "c".repeat(64),
  ftpRecordId: uuid7(901),
  ftpWatts: 250,
  intensityPercent: 100,
  outcome: "completed" as const,
  startedAt: "2026-01-05T06:00:00.000Z",
  endedAt: "2026-01-05T07:00:00.000Z",
  plannedSeconds: 3600,
  activeSeconds: 3600,
  elapsedSeconds: 3600,
  completionRatio: 1,
  averagePowerWatts: 200,
  normalizedPowerWatts: 210,
  maxPowerWatts: 400,
  kilojoules: 720,
  intensityFactor: 0.84,
  tss: 70,
  averageCadenceRpm: 90,
  maxCadenceRpm: 110,
  averageHeartRateBpm: null,
  maxHeartRateBpm: null,
  ftpSuggestion: null,
  fit: { byteCount, sha256 },
  finalizedAt: "2026-01-05T07:00:05.000Z",
});
