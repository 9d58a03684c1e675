// A throwaway PostgreSQL 15 server (Debian's `postgresql` package) in a temporary folder, reached
// over its Unix socket with psql. Postgres refuses to run as root, so as root it runs as the
// `postgres` system user.
import { spawn } from "node:child_process";
import { access, chown, mkdtemp, rm } from "node:fs/promises";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { LEDGER_SELECT, ledgerInsert, type MigrationTarget } from "../db/migrations";

export const POSTGRES_BIN = "/usr/lib/postgresql/15/bin";

export interface PsqlResult {
  readonly status: number;
  readonly stdout: string;
  readonly stderr: string;
}

export interface PostgresServer {
  psql(input: string): Promise<PsqlResult>;
  migrationTarget(): MigrationTarget;
  stop(): Promise<void>;
}

function run(command: string, args: readonly string[], input = ""): Promise<PsqlResult> {
  const asRoot = userInfo().uid === 0;
  const [file, argv] = asRoot
    ? ["runuser", ["-u", "postgres", "--", command, ...args]]
    : [command, [...args]];
  return new Promise((resolve, reject) => {
    const child = spawn(file, argv, { stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (data: Buffer) => (stdout += data.toString()));
    child.stderr.on("data", (data: Buffer) => (stderr += data.toString()));
    child.on("error", reject);
    child.on("close", (status) => resolve({ status: status ?? -1, stdout, stderr }));
    child.stdin.end(input);
  });
}

async function must(result: Promise<PsqlResult>, what: string): Promise<PsqlResult> {
  const done = await result;
  if (done.status !== 0) throw new Error(`${what} failed: ${done.stderr}`);
  return done;
}

export async function startPostgres15(port: number): Promise<PostgresServer> {
  await access(join(POSTGRES_BIN, "initdb")).catch(() => {
    throw new Error(
      "PostgreSQL 15 is not installed (Debian package postgresql; scripts/setup installs it)",
    );
  });
  const folder = await mkdtemp(join(tmpdir(), "velandro-pg15-"));
  if (userInfo().uid === 0) {
    const { uid, gid } = await idOfPostgres();
    await chown(folder, uid, gid);
  }
  const data = join(folder, "data");
  await must(
    run(join(POSTGRES_BIN, "initdb"), ["-D", data, "-A", "trust", "-U", "postgres", "--no-sync"]),
    "initdb",
  );
  await must(
    run(join(POSTGRES_BIN, "pg_ctl"), [
      "-D",
      data,
      "-l",
      join(folder, "log"),
      "-w",
      "-o",
      `-k ${folder} -p ${port} -c listen_addresses=''`,
      "start",
    ]),
    "pg_ctl start",
  );
  const psqlArgs = [
    "-h",
    folder,
    "-p",
    String(port),
    "-U",
    "postgres",
    "-At",
    "-q",
    "-v",
    "ON_ERROR_STOP=1",
    "postgres",
  ];
  const psql = (input: string): Promise<PsqlResult> =>
    run("psql", psqlArgs, `\\set VERBOSITY verbose\n${input}`);
  return {
    psql,
    migrationTarget: () => ({
      applied: async () => {
        const result = await must(
          psql(
            `${LEDGER_SELECT};\n`.replace(
              "select name, checksum",
              "select name || '|' || checksum",
            ),
          ),
          "ledger",
        );
        const pairs = result.stdout
          .split("\n")
          .filter((line) => line.includes("|"))
          .map((line) => line.split("|") as [string, string]);
        return new Map(pairs);
      },
      apply: async (migration) => {
        await must(
          psql(`begin;\n${migration.sql}\n${ledgerInsert(migration)}\ncommit;\n`),
          migration.name,
        );
      },
    }),
    stop: async () => {
      await run(join(POSTGRES_BIN, "pg_ctl"), ["-D", data, "-m", "immediate", "-w", "stop"]);
      await rm(folder, { recursive: true, force: true });
    },
  };
}

async function idOfPostgres(): Promise<{ uid: number; gid: number }> {
  const result = await new Promise<string>((resolve, reject) => {
    const child = spawn("id", ["postgres"]);
    let out = "";
    child.stdout.on("data", (d: Buffer) => (out += d.toString()));
    child.on("error", reject);
    child.on("close", () => resolve(out));
  });
  const uid = /uid=(\d+)/.exec(result)?.[1];
  const gid = /gid=(\d+)/.exec(result)?.[1];
  if (uid === undefined || gid === undefined) throw new Error("no postgres system user");
  return { uid: Number(uid), gid: Number(gid) };
}

/** The SQLSTATE of a failed psql run (VERBOSITY verbose prints it after "ERROR:"). */
export function sqlStateOf(result: PsqlResult): string | null {
  return /ERROR:\s+([0-9A-Z]{5}):/.exec(result.stderr)?.[1] ?? null;
}
