// The local server's Postgres: PGlite persisted in a folder, bootstrapped like a hosted project and
// migrated. Every caller's statement runs in its own transaction as the caller's role with the
// token's claims set, so row visibility and error codes come from Postgres itself. PGlite has one
// connection; statements run one after another on one chain.
import { PGlite } from "@electric-sql/pglite";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import {
  applyMigrations,
  LEDGER_SELECT,
  ledgerInsert,
  readMigrations,
  type MigrationTarget,
} from "./migrations";
import { buildSchemaInfo, COLUMNS_QUERY, FOREIGN_KEYS_QUERY, type SchemaInfo } from "./schema-info";
import { REST_SCHEMA } from "../../../app/backend/service";

export const BOOTSTRAP_FILE = fileURLToPath(new URL("./bootstrap.sql", import.meta.url));
export const MIGRATIONS_FOLDER = fileURLToPath(
  new URL("../../../backend/migrations", import.meta.url),
);

export type DatabaseRole = "anon" | "authenticated";

export interface Statement {
  readonly text: string;
  readonly params: readonly unknown[];
}

/** A Postgres error as the REST surface reports it. */
export interface PostgresError {
  readonly code: string;
  readonly message: string;
  readonly details: string | null;
  readonly hint: string | null;
}

export function asPostgresError(error: unknown): PostgresError | null {
  if (typeof error !== "object" || error === null) return null;
  const record = error as Record<string, unknown>;
  if (typeof record.code !== "string" || !/^[0-9A-Z]{5}$/.test(record.code)) return null;
  return {
    code: record.code,
    message: typeof record.message === "string" ? record.message : "",
    details: typeof record.detail === "string" ? record.detail : null,
    hint: typeof record.hint === "string" ? record.hint : null,
  };
}

export class Database {
  private chain: Promise<unknown> = Promise.resolve();
  private schemaInfo: SchemaInfo = { tables: new Map(), foreignKeys: [] };

  private constructor(private readonly db: PGlite) {}

  static async open(folder: string, migrationsFolder = MIGRATIONS_FOLDER): Promise<Database> {
    const db = await PGlite.create(folder);
    const database = new Database(db);
    await db.exec(await readFile(BOOTSTRAP_FILE, "utf8"));
    await applyMigrations(database.migrationTarget(), await readMigrations(migrationsFolder));
    await database.refreshSchema();
    return database;
  }

  get schema(): SchemaInfo {
    return this.schemaInfo;
  }

  migrationTarget(): MigrationTarget {
    return {
      applied: async () => {
        const result = await this.db.query<{ name: string; checksum: string }>(LEDGER_SELECT);
        return new Map(result.rows.map((row) => [row.name, row.checksum]));
      },
      apply: async (migration) => {
        await this.db.transaction(async (tx) => {
          await tx.exec(migration.sql);
          await tx.exec(ledgerInsert(migration));
        });
      },
    };
  }

  async refreshSchema(): Promise<void> {
    const columns = await this.db.query<{ table_name: string; column_name: string }>(
      COLUMNS_QUERY,
      [REST_SCHEMA],
    );
    const keys = await this.db.query<{ from_table: string; to_table: string; pairs: string }>(
      FOREIGN_KEYS_QUERY,
      [REST_SCHEMA],
    );
    this.schemaInfo = buildSchemaInfo(columns.rows, keys.rows);
  }

  /** Runs one statement as `role` with `claims`; the statement answers one text column `body`. */
  asCaller(
    role: DatabaseRole,
    claims: object | null,
    statement: Statement,
  ): Promise<string | null> {
    const roleStatement =
      role === "authenticated" ? "set local role authenticated" : "set local role anon";
    return this.serial(() =>
      this.db.transaction(async (tx) => {
        await tx.query("select set_config('request.jwt.claims', $1, true)", [
          claims === null ? "" : JSON.stringify(claims),
        ]);
        await tx.exec(roleStatement);
        const result = await tx.query<{ body: string | null }>(statement.text, [
          ...statement.params,
        ]);
        return result.rows[0]?.body ?? null;
      }),
    );
  }

  /** Runs as the owner, for the service's own work (accounts, functions). */
  asService<Row>(text: string, params: readonly unknown[] = []): Promise<Row[]> {
    return this.serial(async () => (await this.db.query<Row>(text, [...params])).rows);
  }

  async close(): Promise<void> {
    await this.serial(() => this.db.close());
  }

  private serial<T>(work: () => Promise<T>): Promise<T> {
    const next = this.chain.then(work, work);
    this.chain = next.catch(() => undefined);
    return next;
  }
}
