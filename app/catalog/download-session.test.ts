import { afterEach, describe, expect, it, vi } from "vitest";
import {
  CATALOG_DOWNLOAD_TIMEOUT_MS,
  downloadCatalogSession,
  type CatalogBackendClient,
  type CatalogRowsRequest,
} from "./download-session";
import { sessionOf } from "./test-fixtures";

const ID = "01940000-0000-7000-8000-000000000001";
const session = sessionOf(ID);

const row = {
  workout_version_id: ID,
  content_schema_version: 1,
  segments: session.content.segments,
  timed_instructions: null,
  ftp_assessment_protocol: null,
  content_hash: session.content.contentHash,
  interval_data: session.intervals,
};

function client(answer: (request: CatalogRowsRequest) => Promise<unknown>) {
  const requests: CatalogRowsRequest[] = [];
  const port: CatalogBackendClient = {
    readRows: (request) => {
      requests.push(request);
      return answer(request);
    },
  };
  return { port, requests };
}

afterEach(() => vi.useRealTimers());

describe("downloadCatalogSession", () => {
  it("reads one row of the contents table with the download's columns", async () => {
    const { port, requests } = client(async () => [row]);
    expect(await downloadCatalogSession(port, ID)).toEqual({
      content: {
        workoutVersionId: ID,
        contentSchemaVersion: 1,
        segments: session.content.segments,
        contentHash: session.content.contentHash,
      },
      intervals: session.intervals,
    });
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({
      schema: "api",
      table: "workout_version_contents",
      columns:
        "workout_version_id,content_schema_version,segments,timed_instructions,ftp_assessment_protocol,content_hash,interval_data",
      workoutVersionId: ID,
    });
    expect(requests[0]!.signal.aborted).toBe(false);
  });

  it("keeps cues and the assessment protocol when the row has them", async () => {
    const cues = [{ tickSeconds: 0, text: "Suave" }];
    const protocol = {
      protocolVersion: 1,
      scoredIntervalStartTick: 300,
      scoredIntervalEndTick: 900,
      rule: "ramp_75_best_rolling_60s",
    };
    const { port } = client(async () => [
      { ...row, timed_instructions: cues, ftp_assessment_protocol: protocol },
    ]);
    const { content } = await downloadCatalogSession(port, ID);
    expect(content.timedInstructions).toEqual(cues);
    expect(content.ftpAssessmentProtocol).toEqual(protocol);
  });

  const unavailable: [string, () => Promise<unknown>][] = [
    ["no row", async () => []],
    ["two rows", async () => [row, row]],
    ["a row that is not an object", async () => ["row"]],
    ["an answer that is not a list", async () => row],
    ["a failed call", () => Promise.reject(new Error("network"))],
    [
      "a client that throws at once",
      () => {
        throw new Error("closed");
      },
    ],
  ];
  it.each(unavailable)("fails %s with Catalog version unavailable", async (_, answer) => {
    const { port } = client(answer);
    await expect(downloadCatalogSession(port, ID)).rejects.toThrow("Catalog version unavailable");
  });

  it("aborts the call and fails after 20,000 ms without an answer", async () => {
    vi.useFakeTimers();
    const { port, requests } = client(() => new Promise(() => undefined));
    const download = downloadCatalogSession(port, ID);
    const outcome = download.then(
      () => "answered",
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(CATALOG_DOWNLOAD_TIMEOUT_MS - 1);
    expect(requests[0]!.signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe("Catalog download timed out");
    expect(requests[0]!.signal.aborted).toBe(true);
  });

  it("pins the limit at 20,000 ms", () => {
    expect(CATALOG_DOWNLOAD_TIMEOUT_MS).toBe(20_000);
  });
});
