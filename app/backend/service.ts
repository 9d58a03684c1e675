// What the app relies on from the backend service, named once: paths, the REST schema with its
// tables and columns, edge functions, the storage bucket, answer codes and realtime frames. Callers
// and the local stand-in import these names instead of spelling their own.

export const AUTH_BASE = "/auth/v1";
export const REST_BASE = "/rest/v1";
export const FUNCTIONS_BASE = "/functions/v1";
export const STORAGE_BASE = "/storage/v1";
export const REALTIME_SOCKET_PATH = "/realtime/v1/websocket";

export const AUTH_PATHS = Object.freeze({
  token: `${AUTH_BASE}/token`,
  signup: `${AUTH_BASE}/signup`,
  verify: `${AUTH_BASE}/verify`,
  resend: `${AUTH_BASE}/resend`,
  recover: `${AUTH_BASE}/recover`,
  user: `${AUTH_BASE}/user`,
  logout: `${AUTH_BASE}/logout`,
  authorize: `${AUTH_BASE}/authorize`,
});

export const GRANT_TYPES = Object.freeze({
  password: "password",
  refreshToken: "refresh_token",
  pkce: "pkce",
});

/** The only logout scope the app sends. */
export const LOGOUT_SCOPE = "local";
/** The PKCE method as the browser sign-in sends it (lower case). */
export const PKCE_METHOD = "s256";
/** Header carrying the auth API's version; error bodies carry `error_code` when it is present. */
export const API_VERSION_HEADER = "x-supabase-api-version";
export const AUTH_API_VERSION = "2024-01-01";

/** Auth `error_code` values the sign-in screens and the session code map. */
export const AUTH_ERROR_CODES = Object.freeze({
  invalidCredentials: "invalid_credentials",
  emailNotConfirmed: "email_not_confirmed",
  overRequestRateLimit: "over_request_rate_limit",
  userAlreadyExists: "user_already_exists",
  weakPassword: "weak_password",
  signupDisabled: "signup_disabled",
  emailAddressInvalid: "email_address_invalid",
  otpExpired: "otp_expired",
  samePassword: "same_password",
  userNotFound: "user_not_found",
  refreshTokenNotFound: "refresh_token_not_found",
  refreshTokenAlreadyUsed: "refresh_token_already_used",
  sessionNotFound: "session_not_found",
  noAuthorization: "no_authorization",
  badJwt: "bad_jwt",
  badJson: "bad_json",
  validationFailed: "validation_failed",
  badCodeVerifier: "bad_code_verifier",
  flowStateNotFound: "flow_state_not_found",
  unsupportedGrantType: "unsupported_grant_type",
});

export const REST_SCHEMA = "api";

export const TABLES = Object.freeze({
  rides: "rides",
  ftpRecords: "ftp_records",
  riderWorkouts: "rider_workouts",
  rideConsents: "ride_consents",
  workoutVersionContents: "workout_version_contents",
});

export type TableName = (typeof TABLES)[keyof typeof TABLES];

/** Columns of each table that the app reads or writes; the backend may hold more. */
export const COLUMNS = Object.freeze({
  rides: Object.freeze([
    "id",
    "rider_id",
    "workout_version_id",
    "rider_workout_id",
    "ftp_record_id",
    "intensity_percent",
    "started_at",
    "ended_at",
    "active_seconds",
    "outcome",
    "completion_ratio",
    "average_watts",
    "normalized_watts",
    "maximum_watts",
    "intensity_factor",
    "tss",
    "kilojoules",
    "ftp_suggestion_watts",
    "ftp_suggestion_rule_version",
    "file_byte_count",
    "file_sha256",
    "client_idempotency_key",
  ] as const),
  ftp_records: Object.freeze([
    "id",
    "rider_id",
    "watts",
    "effective_at",
    "source",
    "reason",
  ] as const),
  rider_workouts: Object.freeze([
    "id",
    "rider_id",
    "name",
    "description",
    "content_schema_version",
    "segments",
    "timed_instructions",
    "content_hash",
    "duration_seconds",
    "planned_tss",
    "planned_intensity_factor",
    "zone_focus",
    "hidden_at",
    "created_at",
  ] as const),
  ride_consents: Object.freeze(["rider_id", "state"] as const),
  workout_version_contents: Object.freeze([
    "workout_version_id",
    "content_schema_version",
    "segments",
    "timed_instructions",
    "ftp_assessment_protocol",
    "content_hash",
    "interval_data",
  ] as const),
});

/** Postgres error codes the callers tell apart; classes are matched by their first two digits. */
export const DB_ERROR_CODES = Object.freeze({
  uniqueViolation: "23505",
  foreignKeyViolation: "23503",
  restrictViolation: "23001",
  insufficientPrivilege: "42501",
});
export const DB_ERROR_CLASSES = Object.freeze({ dataException: "22", integrityViolation: "23" });

export const EDGE_FUNCTIONS = Object.freeze({
  rideSyncAttest: "ride-sync/attest",
  rideSyncConsent: "ride-sync/consent",
  rideSyncAccountDelete: "ride-sync/account-delete",
  generateWorkout: "generate-workout",
  generateWorkoutAccess: "generate-workout/access",
  generateWorkoutUsage: "generate-workout/usage",
  generateWorkoutAnalyzeRide: "generate-workout/analyze-ride",
  coachSession: "coach-session",
  coachSessionAccess: "coach-session/access",
  coachSessionSpeak: "coach-session/speak",
});

export type EdgeFunctionName = (typeof EDGE_FUNCTIONS)[keyof typeof EDGE_FUNCTIONS];

/** Edge-function `error.code` values the callers map. */
export const FUNCTION_ERROR_CODES = Object.freeze({
  objectNotFound: "object_not_found",
  objectConflict: "object_conflict",
  consentRequired: "consent_required",
  forbidden: "forbidden",
  idempotencyConflict: "idempotency_conflict",
  operationInProgress: "operation_in_progress",
  rateLimited: "rate_limited",
  freshAuthenticationRequired: "fresh_authentication_required",
  invalidRequest: "invalid_request",
  outOfScope: "out_of_scope",
  budgetExhausted: "budget_exhausted",
});

/** The ride id of the session probe: `ride-sync/attest` answers "object_not_found" for it. */
export const SESSION_PROBE_RIDE_ID = "00000000-0000-7000-8000-000000000000";

export const RIDE_FILES_BUCKET = "ride-files";
export const STORAGE_OBJECT_PATH = `${STORAGE_BASE}/object`;
export const STORAGE_AUTHENTICATED_PATH = `${STORAGE_BASE}/object/authenticated`;

/** Object key of one uploaded ride: account id + "/" + ride id + ".fit". */
export function rideObjectKey(accountId: string, rideId: string): string {
  return `${accountId}/${rideId}.fit`;
}

export const REALTIME_VSN = "1.0.0";
export const REALTIME_HEARTBEAT_TOPIC = "phoenix";
export const REALTIME_TOPIC_PREFIX = "realtime:";
export const LOBBY_CHANNEL_PREFIX = "velandro-lobby-";
/** Largest incoming realtime frame the host accepts. */
export const REALTIME_FRAME_LIMIT_BYTES = 262_144;

export const REALTIME_EVENTS = Object.freeze({
  join: "phx_join",
  leave: "phx_leave",
  reply: "phx_reply",
  error: "phx_error",
  close: "phx_close",
  heartbeat: "heartbeat",
  accessToken: "access_token",
  presence: "presence",
  presenceState: "presence_state",
  presenceDiff: "presence_diff",
  system: "system",
});

/** One Phoenix v1 channel frame as sent over the socket. */
export interface ChannelFrame {
  readonly event: string;
  readonly topic: string;
  readonly payload: unknown;
  readonly ref: string | null;
  readonly join_ref: string | null;
}
