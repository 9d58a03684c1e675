// The catalog's downloadable sessions: the rows of api.workout_version_contents, generated together
// with the app's built-in index (scripts/catalog/generate.ts) and loaded at start. Loading is one
// statement over the whole JSON list and skipped when every row is already there.
import { gunzipSync } from "node:zlib";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Database } from "./database";

export const CATALOG_CONTENTS_FILE = fileURLToPath(
  new URL("./catalog-contents.json.gz", import.meta.url),
);

const COUNT = "select count(*)::int as n from api.workout_version_contents";

const INSERT = `insert into api.workout_version_contents
  (workout_version_id, content_schema_version, segments, timed_instructions,
   ftp_assessment_protocol, content_hash, interval_data)
select workout_version_id, content_schema_version, segments, timed_instructions,
       ftp_assessment_protocol, content_hash, interval_data
from jsonb_to_recordset($1::jsonb) as row(
  workout_version_id uuid, content_schema_version integer, segments jsonb,
  timed_instructions jsonb, ftp_assessment_protocol jsonb, content_hash text, interval_data jsonb)
on conflict (workout_version_id) do nothing`;

/** Answers how many rows the file holds. */
export async function seedCatalogContents(
  database: Pick<Database, "asService">,
  file: string = CATALOG_CONTENTS_FILE,
): Promise<number> {
  const text = gunzipSync(await readFile(file)).toString("utf8");
  const rows = JSON.parse(text) as unknown[];
  const [present] = await database.asService<{ n: number }>(COUNT);
  if ((present?.n ?? 0) < rows.length) await database.asService(INSERT, [text]);
  return rows.length;
}
