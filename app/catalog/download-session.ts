// One catalog session read from the backend: the version's row of the contents table, exactly one
// expected, given up after a fixed time. The backend client comes in through a port so the account's
// own client serves the app and a plain one serves tests.
import { COLUMNS, REST_SCHEMA, TABLES } from "../backend/service";
import { settleWithin, TIMED_OUT } from "../../domain/async/deadlines";
import { CATALOG_ERRORS, type CatalogSession } from "./catalog-types";
import { isRecord } from "./is-record";

export const CATALOG_DOWNLOAD_TIMEOUT_MS = 20_000;
export const CATALOG_DOWNLOAD_COLUMNS = COLUMNS.workout_version_contents.join(",");

export interface CatalogRowsRequest {
  readonly schema: typeof REST_SCHEMA;
  readonly table: typeof TABLES.workoutVersionContents;
  readonly columns: string;
  /** Rows whose `workout_version_id` equals this id. */
  readonly workoutVersionId: string;
  readonly signal: AbortSignal;
}

export interface CatalogBackendClient {
  /** The matching rows; rejects on any failure of the call. */
  readRows(request: CatalogRowsRequest): Promise<unknown>;
}

export interface DownloadOptions {
  readonly timeoutMs?: number;
}

const UNAVAILABLE = Symbol("unavailable");

const present = (value: unknown) => value !== null && value !== undefined;

export function sessionOfRow(row: Record<string, unknown>): CatalogSession {
  const content = {
    workoutVersionId: row.workout_version_id,
    contentSchemaVersion: row.content_schema_version,
    segments: row.segments,
    ...(present(row.timed_instructions) && { timedInstructions: row.timed_instructions }),
    ...(present(row.ftp_assessment_protocol) && {
      ftpAssessmentProtocol: row.ftp_assessment_protocol,
    }),
    contentHash: row.content_hash,
  };
  // The shape is checked by verification, against the preview, before anything trusts it.
  return { content, intervals: row.interval_data } as unknown as CatalogSession;
}

export async function downloadCatalogSession(
  client: CatalogBackendClient,
  versionId: string,
  options: DownloadOptions = {},
): Promise<CatalogSession> {
  const controller = new AbortController();
  let reading: Promise<unknown>;
  try {
    reading = Promise.resolve(
      client.readRows({
        schema: REST_SCHEMA,
        table: TABLES.workoutVersionContents,
        columns: CATALOG_DOWNLOAD_COLUMNS,
        workoutVersionId: versionId,
        signal: controller.signal,
      }),
    );
  } catch {
    throw new Error(CATALOG_ERRORS.versionUnavailable);
  }
  const answer = await settleWithin(
    reading.catch(() => UNAVAILABLE),
    options.timeoutMs ?? CATALOG_DOWNLOAD_TIMEOUT_MS,
  );
  if (answer === TIMED_OUT) {
    controller.abort();
    throw new Error(CATALOG_ERRORS.downloadTimedOut);
  }
  if (answer === UNAVAILABLE || !Array.isArray(answer) || answer.length !== 1) {
    throw new Error(CATALOG_ERRORS.versionUnavailable);
  }
  const row: unknown = answer[0];
  if (!isRecord(row)) throw new Error(CATALOG_ERRORS.versionUnavailable);
  return sessionOfRow(row);
}
