import { STARTUP_MS } from "../testing/fixture";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { COLUMNS, TABLES } from "../../../app/backend/service";
import { Database } from "./database";

let folder: string;
let database: Database;
beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "velandro-contract-"));
  database = await Database.open(folder);
}, STARTUP_MS);
afterAll(async () => {
  await database.close();
  await rm(folder, { recursive: true, force: true });
});

describe("the migrations hold every table and column the app names", () => {
  it.each(Object.values(TABLES))("%s", (table) => {
    const columns = database.schema.tables.get(table);
    expect(columns).toBeDefined();
    expect(columns).toEqual(expect.arrayContaining([...COLUMNS[table]]));
  });

  it("exposes no table the app does not name", () => {
    expect([...database.schema.tables.keys()].sort()).toEqual(Object.values(TABLES).sort());
  });

  it("lets a ride embed its FTP record", () => {
    expect(
      database.schema.foreignKeys.filter(
        (key) => key.from === TABLES.rides && key.to === TABLES.ftpRecords,
      ),
    ).toHaveLength(1);
  });
});
