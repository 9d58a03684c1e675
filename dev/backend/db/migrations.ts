// Applies backend/migrations/*.sql in name order, each once: the ledger table records the name and
// checksum of every applied file, so a second start applies nothing, and an applied file that
// changed since stops the start rather than leaving the schema half-known.
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";

export interface Migration {
  readonly name: string;
  readonly sql: string;
  readonly checksum: string;
}

/** The two things the runner needs of a database, so PGlite and a real server share it. */
export interface MigrationTarget {
  /** Names and checksums already in the ledger. */
  applied(): Promise<ReadonlyMap<string, string>>;
  /** Runs the file and records it, in one transaction. */
  apply(migration: Migration): Promise<void>;
}

const MIGRATION_NAME = /^[0-9]{4}_[a-z0-9_]+\.sql$/;

export async function readMigrations(folder: string): Promise<Migration[]> {
  const names = (await readdir(folder)).filter((name) => name.endsWith(".sql")).sort();
  const migrations: Migration[] = [];
  for (const name of names) {
    if (!MIGRATION_NAME.test(name)) throw new Error(`Bad migration file name: ${name}`);
    const sql = await readFile(join(folder, name), "utf8");
    migrations.push({ name, sql, checksum: createHash("sha256").update(sql).digest("hex") });
  }
  return migrations;
}

/** Answers the names it applied now. */
export async function applyMigrations(
  target: MigrationTarget,
  migrations: readonly Migration[],
): Promise<string[]> {
  const applied = await target.applied();
  const ran: string[] = [];
  for (const migration of migrations) {
    const checksum = applied.get(migration.name);
    if (checksum === migration.checksum) continue;
    if (checksum !== undefined) {
      throw new Error(`Migration ${migration.name} changed after it was applied`);
    }
    await target.apply(migration);
    ran.push(migration.name);
  }
  return ran;
}

/** The ledger statement; names match MIGRATION_NAME and checksums are hex, so quoting is plain. */
export function ledgerInsert(migration: Migration): string {
  if (!MIGRATION_NAME.test(migration.name) || !/^[0-9a-f]{64}$/.test(migration.checksum)) {
    throw new Error("Bad migration ledger entry");
  }
  return `insert into local_migrations.applied (name, checksum) values ('${migration.name}', '${migration.checksum}');`;
}

export const LEDGER_SELECT = "select name, checksum from local_migrations.applied";
