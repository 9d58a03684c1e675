// Downloads from the local backend, whose content rows come from the same generator as the built-in
// index: every preview's session arrives and verifies, a tampered row is refused and never cached,
// a missing row and a stalled answer fail with their own texts.
import { Agent, request } from "node:https";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REST_BASE } from "../backend/service";
import { lookupLocal } from "../../dev/backend/testing/backend-client";
import {
  signUpConfirmed,
  startTestBackend,
  type TestBackend,
} from "../../dev/backend/testing/fixture";
import { LOCAL_BACKEND_HOST } from "../../dev/backend/settings-file";
import { decodeCatalogIndex } from "./catalog-loader";
import { BUILT_IN_INDEX_BASE64 } from "./built-in-index";
import type { CatalogIndex } from "./catalog-types";
import { downloadCatalogSession, type CatalogBackendClient } from "./download-session";
import { createSessionCache } from "./session-cache";
import { verifiedDetail } from "./verified-detail";

let t: TestBackend;
let token: string;
const agent = new Agent({ keepAlive: true, maxSockets: 8 });
const index = decodeCatalogIndex(BUILT_IN_INDEX_BASE64) as CatalogIndex;

/** A plain HTTPS client over the backend's CA: one GET of the REST table per read. */
function plainClient(): CatalogBackendClient {
  return {
    readRows: (query) =>
      new Promise((resolve, reject) => {
        const search = new URLSearchParams({
          select: query.columns,
          workout_version_id: `eq.${query.workoutVersionId}`,
        });
        const req = request(
          {
            host: LOCAL_BACKEND_HOST,
            port: t.backend.port,
            path: `${REST_BASE}/${query.table}?${search.toString()}`,
            headers: {
              apikey: t.backend.settings.publishableKey,
              authorization: `Bearer ${token}`,
              "accept-profile": query.schema,
            },
            ca: t.backend.ca,
            lookup: lookupLocal,
            agent,
            signal: query.signal,
          },
          (res) => {
            const chunks: Buffer[] = [];
            res.on("data", (chunk: Buffer) => chunks.push(chunk));
            res.on("end", () => {
              const text = Buffer.concat(chunks).toString("utf8");
              if (res.statusCode === 200) resolve(JSON.parse(text) as unknown);
              else reject(new Error(`status ${res.statusCode}`));
            });
          },
        );
        req.on("error", reject);
        req.end();
      }),
  };
}

beforeAll(async () => {
  t = await startTestBackend({ catalogContents: true });
  token = (await signUpConfirmed(t.backend)).accessToken;
}, 60_000);
afterAll(async () => {
  agent.destroy();
  await t.dispose();
});

describe("downloads from the local backend", () => {
  it("gives every preview a session that verifies against it", async () => {
    const client = plainClient();
    const previews = index.previews;
    const failures: string[] = [];
    const batch = 32;
    for (let at = 0; at < previews.length; at += batch) {
      await Promise.all(
        previews.slice(at, at + batch).map(async (preview) => {
          try {
            const session = await downloadCatalogSession(client, preview.versionId);
            verifiedDetail(preview, session);
          } catch (error) {
            failures.push(`${preview.versionId}: ${String(error)}`);
          }
        }),
      );
    }
    expect(failures).toEqual([]);
    expect(previews).toHaveLength(5_344);
  }, 120_000);

  it("refuses a tampered row and writes nothing", async () => {
    const preview = index.previews.find((p) => !p.isStarter && p.preview.durationSeconds > 1800)!;
    await t.backend.serviceQuery(
      `update api.workout_version_contents
         set segments = jsonb_set(segments, '{0,endFtpPercent}', to_jsonb((segments->0->>'endFtpPercent')::int + 1))
       where workout_version_id = $1`,
      [preview.versionId],
    );
    const written: string[] = [];
    const cache = createSessionCache({
      isCurrent: () => true,
      listFiles: async () => [],
      read: async () => null,
      write: async (versionId) => void written.push(versionId),
      download: (versionId) => downloadCatalogSession(plainClient(), versionId),
    });
    await expect(cache.load(preview)).rejects.toThrow("Session integrity mismatch");
    expect(written).toEqual([]);
    expect(cache.get(preview.versionId)).toBeNull();
  });

  it("answers a version the backend lacks as unavailable", async () => {
    await expect(
      downloadCatalogSession(plainClient(), "01900000-0000-7000-8000-000000000000"),
    ).rejects.toThrow("Catalog version unavailable");
  });

  it("gives up on a stalled answer and aborts it", async () => {
    t.backend.addFault({
      method: "GET",
      path: `${REST_BASE}/workout_version_contents`,
      fault: { kind: "stall" },
    });
    const plain = plainClient();
    const signals: AbortSignal[] = [];
    const watched: CatalogBackendClient = {
      readRows: (query) => {
        signals.push(query.signal);
        return plain.readRows(query);
      },
    };
    try {
      await expect(
        downloadCatalogSession(watched, index.previews[0]!.versionId, { timeoutMs: 300 }),
      ).rejects.toThrow("Catalog download timed out");
      expect(signals.map((signal) => signal.aborted)).toEqual([true]);
    } finally {
      t.backend.reset();
    }
  });

  it("keeps the rows over a restart without loading them twice", async () => {
    await t.restart();
    const [count] = await t.backend.serviceQuery<{ n: number }>(
      "select count(*)::int as n from api.workout_version_contents",
    );
    expect(count?.n).toBe(index.previews.length);
  }, 60_000);
});
