// One scenario of two accounts run as each account's role on any Postgres that holds the
// bootstrap and the migrations: which rows each sees, and which codes Postgres raises. Running it
// on PGlite and on a PostgreSQL server shows the schema behaves the same on both.

export const ALICE = "11111111-1111-4111-8111-111111111111";
export const BOB = "22222222-2222-4222-8222-222222222222";
const FTP = "33333333-3333-4333-8333-333333333333";
const RIDE = "44444444-4444-4444-8444-444444444444";

/** Runs as the database owner, before the steps. */
export const SCENARIO_SETUP = `
insert into auth.users (id, email) values ('${ALICE}', 'alice@riders.example'), ('${BOB}', 'bob@riders.example');
insert into api.ride_consents (rider_id, state, policy_version, receipt_id)
  values ('${ALICE}', 'affirmed', 'ride-cloud-v1', '55555555-5555-4555-8555-555555555555');`;

export interface ScenarioStep {
  readonly name: string;
  readonly as: typeof ALICE | typeof BOB;
  /** A statement answering one text column `body`, or a write answering nothing. */
  readonly sql: string;
}

const rows = (query: string): string =>
  `select coalesce(json_agg(x), '[]'::json)::text as body from (${query}) x`;

const RIDE_VALUES = (id: string, rider: string) =>
  `('${id}', '${rider}', gen_random_uuid(), '${FTP}', 100, '2026-03-02T07:00:00Z', '2026-03-02T08:00:00Z', 3600,
    'completed', 1, 200, 210, 251, 0.84, 70.5, 720, 4096, '${"b".repeat(64)}', '${id}')`;
const RIDE_COLUMNS = `(id, rider_id, workout_version_id, ftp_record_id, intensity_percent, started_at, ended_at,
  active_seconds, outcome, completion_ratio, average_watts, normalized_watts, maximum_watts, intensity_factor, tss,
  kilojoules, file_byte_count, file_sha256, client_idempotency_key)`;

export const SCENARIO_STEPS: readonly ScenarioStep[] = [
  {
    name: "alice adds an FTP record",
    as: ALICE,
    sql: `insert into api.ftp_records (id, rider_id, watts, effective_at, source, reason) values ('${FTP}', '${ALICE}', 250.5, '2026-03-01T08:00:00Z', 'manual', 'update')`,
  },
  {
    name: "alice adds a ride",
    as: ALICE,
    sql: `insert into api.rides ${RIDE_COLUMNS} values ${RIDE_VALUES(RIDE, ALICE)}`,
  },
  {
    name: "alice sees her rows",
    as: ALICE,
    sql: rows(
      `select r.id, f.watts from api.rides r join api.ftp_records f on f.id = r.ftp_record_id`,
    ),
  },
  {
    name: "bob sees none of them",
    as: BOB,
    sql: rows(`select id from api.rides union all select id from api.ftp_records`),
  },
  {
    name: "bob sees only his own consent",
    as: BOB,
    sql: rows(`select state from api.ride_consents`),
  },
  {
    name: "bob cannot write alice's row",
    as: BOB,
    sql: `insert into api.ftp_records (id, rider_id, watts, effective_at, source, reason) values (gen_random_uuid(), '${ALICE}', 200, now(), 'manual', 'update')`,
  },
  {
    name: "bob cannot add a ride without consent",
    as: BOB,
    sql: `insert into api.rides ${RIDE_COLUMNS} values ${RIDE_VALUES("66666666-6666-4666-8666-666666666666", BOB)}`,
  },
  {
    name: "bob's delete of alice's ride removes nothing",
    as: BOB,
    sql: `delete from api.rides where id = '${RIDE}'`,
  },
  { name: "alice's ride is still there", as: ALICE, sql: rows(`select id from api.rides`) },
  {
    name: "a duplicate key",
    as: ALICE,
    sql: `insert into api.ftp_records (id, rider_id, watts, effective_at, source, reason) values ('${FTP}', '${ALICE}', 250, now(), 'manual', 'update')`,
  },
  {
    name: "a missing parent",
    as: ALICE,
    sql: `insert into api.rides ${RIDE_COLUMNS} values ${RIDE_VALUES("77777777-7777-4777-8777-777777777777", ALICE).replace(FTP, "88888888-8888-4888-8888-888888888888")}`,
  },
  { name: "a bad value", as: ALICE, sql: rows(`select id from api.rides where id = 'not-a-uuid'`) },
  { name: "an update bob may not make", as: BOB, sql: `update api.ftp_records set watts = 1` },
];

export type StepOutcome =
  { readonly rows: unknown } | { readonly code: string } | { readonly done: true };

/** What the scenario must give on any engine. */
export const EXPECTED_OUTCOMES: readonly StepOutcome[] = [
  { done: true },
  { done: true },
  { rows: [{ id: RIDE, watts: 250.5 }] },
  { rows: [] },
  { rows: [] },
  { code: "42501" },
  { code: "42501" },
  { done: true },
  { rows: [{ id: RIDE }] },
  { code: "23505" },
  { code: "23503" },
  { code: "22P02" },
  { code: "42501" },
];

export function claimsOf(accountId: string): string {
  return JSON.stringify({ sub: accountId, role: "authenticated" });
}
