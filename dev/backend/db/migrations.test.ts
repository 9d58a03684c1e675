import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { asPostgresError, BOOTSTRAP_FILE, Database, MIGRATIONS_FOLDER } from "./database";
import { applyMigrations, readMigrations } from "./migrations";
import {
  claimsOf,
  EXPECTED_OUTCOMES,
  SCENARIO_SETUP,
  SCENARIO_STEPS,
  type StepOutcome,
} from "./visibility-scenario";
import { sqlStateOf, startPostgres15, type PostgresServer } from "../testing/postgres-server";

const CATALOG = `select json_build_object(
  'columns', (select json_agg(json_build_array(table_name, column_name, data_type, is_nullable, column_default) order by table_name, ordinal_position) from information_schema.columns where table_schema = 'api'),
  'policies', (select json_agg(json_build_array(tablename, policyname, cmd, roles::text, qual, with_check) order by tablename, policyname) from pg_policies where schemaname = 'api'),
  'grants', (select json_agg(json_build_array(table_name, grantee, privilege_type) order by table_name, grantee, privilege_type) from information_schema.role_table_grants where table_schema = 'api'),
  'constraints', (select json_agg(conname order by conname) from pg_constraint c join pg_namespace n on n.oid = c.connamespace where n.nspname = 'api'),
  'ledger', (select json_agg(json_build_array(name, checksum) order by name) from local_migrations.applied)
)::text as body`;

const folders: string[] = [];
async function tempFolder(): Promise<string> {
  const folder = await mkdtemp(join(tmpdir(), "velandro-migrations-"));
  folders.push(folder);
  return folder;
}
afterAll(async () => {
  for (const folder of folders) await rm(folder, { recursive: true, force: true });
});

async function catalogOf(database: Database): Promise<string> {
  return (await database.asService<{ body: string }>(CATALOG))[0]?.body ?? "";
}

async function runOnPglite(database: Database): Promise<StepOutcome[]> {
  await database.execAsService(SCENARIO_SETUP);
  const outcomes: StepOutcome[] = [];
  for (const step of SCENARIO_STEPS) {
    try {
      const body = await database.asCaller(
        "authenticated",
        JSON.parse(claimsOf(step.as)) as object,
        { text: step.sql, params: [] },
      );
      outcomes.push(body === null ? { done: true } : { rows: JSON.parse(body) as unknown });
    } catch (error) {
      outcomes.push({ code: asPostgresError(error)?.code ?? "none" });
    }
  }
  return outcomes;
}

describe("migrations on PGlite", () => {
  it("a second start applies nothing and leaves the schema as it was", async () => {
    const folder = await tempFolder();
    const first = await Database.open(folder);
    const before = await catalogOf(first);
    await first.close();
    const second = await Database.open(folder);
    expect(
      await applyMigrations(second.migrationTarget(), await readMigrations(MIGRATIONS_FOLDER)),
    ).toEqual([]);
    expect(await catalogOf(second)).toBe(before);
    expect(JSON.parse(before).ledger.map((entry: string[]) => entry[0])).toEqual(
      (await readMigrations(MIGRATIONS_FOLDER)).map((migration) => migration.name),
    );
    await second.close();
  });

  it("refuses to start when an applied migration changed", async () => {
    const folder = await tempFolder();
    await (await Database.open(folder)).close();
    const changed = await tempFolder();
    await cp(MIGRATIONS_FOLDER, changed, { recursive: true });
    const [name] = (await readMigrations(changed)).map((migration) => migration.name);
    await writeFile(
      join(changed, name ?? ""),
      `${await readFile(join(changed, name ?? ""), "utf8")}\n-- edited\n`,
    );
    await expect(Database.open(folder, changed)).rejects.toThrow(/changed after it was applied/);
  });

  it("gives each account only its rows and raises the codes the app maps", async () => {
    const database = await Database.open(await tempFolder());
    expect(await runOnPglite(database)).toEqual(EXPECTED_OUTCOMES);
    await database.close();
  });
});

describe("the same migrations on PostgreSQL 15", () => {
  let server: PostgresServer;
  beforeAll(async () => {
    server = await startPostgres15(55400 + (process.pid % 90));
  }, 60_000);
  afterAll(async () => server?.stop());

  it("apply after the bootstrap, apply nothing the second time, and give the same visibility and codes", async () => {
    const bootstrap = await readFile(BOOTSTRAP_FILE, "utf8");
    expect((await server.psql(bootstrap)).status).toBe(0);
    const migrations = await readMigrations(MIGRATIONS_FOLDER);
    expect(await applyMigrations(server.migrationTarget(), migrations)).toEqual(
      migrations.map((m) => m.name),
    );
    const before = await server.psql(`${CATALOG};\n`);
    expect((await server.psql(bootstrap)).status).toBe(0);
    expect(await applyMigrations(server.migrationTarget(), migrations)).toEqual([]);
    expect((await server.psql(`${CATALOG};\n`)).stdout).toBe(before.stdout);

    expect((await server.psql(SCENARIO_SETUP)).status).toBe(0);
    const outcomes: StepOutcome[] = [];
    for (const step of SCENARIO_STEPS) {
      const result = await server.psql(
        `begin;\nselect set_config('request.jwt.claims', '${claimsOf(step.as)}', true) as ignored \\gset\nset local role authenticated;\n${step.sql};\ncommit;\n`,
      );
      if (result.status !== 0) outcomes.push({ code: sqlStateOf(result) ?? result.stderr });
      else
        outcomes.push(
          result.stdout.trim() === ""
            ? { done: true }
            : { rows: JSON.parse(result.stdout) as unknown },
        );
    }
    expect(outcomes).toEqual(EXPECTED_OUTCOMES);
  }, 60_000);
});
