// Rows of the REST tables as the app writes them, for tests.
import { randomUUID } from "node:crypto";

export function ftpRow(
  riderId: string,
  overrides: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    id: randomUUID(),
    rider_id: riderId,
    watts: 250,
    effective_at: "2026-03-01T08:00:00.000Z",
    source: "manual",
    reason: "update",
    ...overrides,
  };
}

export function workoutRow(
  riderId: string,
  overrides: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    id: randomUUID(),
    rider_id: riderId,
    name: "Sweet spot",
    description: "Three blocks",
    content_schema_version: 1,
    segments: [{ startTick: 0, durationSeconds: 600, startFtpPercent: 50, endFtpPercent: 90 }],
    timed_instructions: [],
    content_hash: "a".repeat(64),
    duration_seconds: 600,
    planned_tss: 12.5,
    planned_intensity_factor: 0.7,
    zone_focus: 3,
    hidden_at: null,
    ...overrides,
  };
}

export function rideRow(
  riderId: string,
  ftpRecordId: string,
  overrides: Record<string, unknown> = {},
): Record<string, unknown> {
  const id = randomUUID();
  return {
    id,
    rider_id: riderId,
    workout_version_id: randomUUID(),
    rider_workout_id: null,
    ftp_record_id: ftpRecordId,
    intensity_percent: 100,
    started_at: "2026-03-02T07:00:00.000Z",
    ended_at: "2026-03-02T08:00:00.000Z",
    active_seconds: 3600,
    outcome: "completed",
    completion_ratio: 1,
    average_watts: 200,
    normalized_watts: 210,
    maximum_watts: 251,
    intensity_factor: 0.84,
    tss: 70.5,
    kilojoules: 720,
    ftp_suggestion_watts: null,
    ftp_suggestion_rule_version: null,
    file_byte_count: 4096,
    file_sha256: "b".repeat(64),
    client_idempotency_key: id,
    ...overrides,
  };
}
