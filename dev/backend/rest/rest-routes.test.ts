import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REST_BASE, TABLES } from "../../../app/backend/service";
import { rawRequest, type RawAnswer } from "../testing/backend-client";
import {
  signUpConfirmed,
  startTestBackend,
  type SignedIn,
  type TestBackend,
} from "../testing/fixture";
import { ftpRow, rideRow, workoutRow } from "../testing/rows";

let t: TestBackend;
let alice: SignedIn;
let bob: SignedIn;

const PROFILE = { "accept-profile": "api", "content-profile": "api" };

function rest(
  method: string,
  table: string,
  options: {
    token?: string;
    query?: string;
    body?: unknown;
    prefer?: string;
    headers?: Record<string, string>;
  } = {},
): Promise<RawAnswer> {
  return rawRequest(t.backend, {
    method,
    path: `${REST_BASE}/${table}`,
    query: options.query,
    headers: {
      ...PROFILE,
      "content-type": "application/json",
      ...(options.token ? { authorization: `Bearer ${options.token}` } : {}),
      ...(options.prefer ? { prefer: options.prefer } : {}),
      ...options.headers,
    },
    body:
      options.body === undefined
        ? undefined
        : typeof options.body === "string"
          ? options.body
          : JSON.stringify(options.body),
  });
}

async function affirmConsent(riderId: string): Promise<void> {
  await t.backend.serviceQuery(
    "insert into api.ride_consents (rider_id, state, policy_version, receipt_id) values ($1, 'affirmed', 'ride-cloud-v1', gen_random_uuid()) on conflict (rider_id) do update set state = 'affirmed'",
    [riderId],
  );
}

async function count(table: string): Promise<number> {
  const rows = await t.backend.serviceQuery<{ n: number }>(
    `select count(*)::int as n from api.${table}`,
  );
  return rows[0]?.n ?? -1;
}

beforeAll(async () => {
  t = await startTestBackend();
  alice = await signUpConfirmed(t.backend);
  bob = await signUpConfirmed(t.backend);
  await affirmConsent(alice.id);
});
afterAll(async () => t.dispose());

describe("writes and the database's codes", () => {
  it("inserts a row (201, empty) and reads it back with its values as JSON types", async () => {
    const ftp = ftpRow(alice.id, { watts: 250.25 });
    const insert = await rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: ftp });
    expect(insert.status).toBe(201);
    expect(insert.text).toBe("");
    const read = await rest("GET", TABLES.ftpRecords, {
      token: alice.accessToken,
      query: `select=watts,effective_at&id=eq.${ftp.id}`,
    });
    expect(read.status).toBe(200);
    expect(read.json()).toEqual([{ watts: 250.25, effective_at: "2026-03-01T08:00:00+00:00" }]);
  });

  it("answers the written rows with return=representation", async () => {
    const ftp = ftpRow(alice.id);
    const insert = await rest("POST", TABLES.ftpRecords, {
      token: alice.accessToken,
      body: ftp,
      prefer: "return=representation",
      query: "select=id,watts",
    });
    expect(insert.status).toBe(201);
    expect(insert.json()).toEqual([{ id: ftp.id, watts: 250 }]);
  });

  const errorCases: [string, () => Promise<RawAnswer>, number, string][] = [
    [
      "a duplicate key",
      async () => {
        const ftp = ftpRow(alice.id);
        await rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: ftp });
        return rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: ftp });
      },
      409,
      "23505",
    ],
    [
      "a missing parent",
      () =>
        rest("POST", TABLES.rides, {
          token: alice.accessToken,
          body: rideRow(alice.id, "00000000-0000-4000-8000-000000000001"),
        }),
      409,
      "23503",
    ],
    [
      "a ride without consent (policy refusal)",
      async () => {
        const ftp = ftpRow(bob.id);
        await rest("POST", TABLES.ftpRecords, { token: bob.accessToken, body: ftp });
        return rest("POST", TABLES.rides, {
          token: bob.accessToken,
          body: rideRow(bob.id, String(ftp.id)),
        });
      },
      403,
      "42501",
    ],
    [
      "a row for another account",
      () =>
        rest("POST", TABLES.riderWorkouts, { token: bob.accessToken, body: workoutRow(alice.id) }),
      403,
      "42501",
    ],
    [
      "a bad value (text for an integer)",
      () =>
        rest("POST", TABLES.riderWorkouts, {
          token: alice.accessToken,
          body: workoutRow(alice.id, { zone_focus: "three" }),
        }),
      400,
      "22P02",
    ],
    [
      "a bad id",
      () =>
        rest("GET", TABLES.rides, { token: alice.accessToken, query: "select=*&id=eq.not-a-uuid" }),
      400,
      "22P02",
    ],
    [
      "a value out of range (check)",
      () =>
        rest("POST", TABLES.riderWorkouts, {
          token: alice.accessToken,
          body: workoutRow(alice.id, { zone_focus: 9 }),
        }),
      400,
      "23514",
    ],
    [
      "a missing required value",
      () =>
        rest("POST", TABLES.ftpRecords, {
          token: alice.accessToken,
          body: ftpRow(alice.id, { watts: null }),
        }),
      400,
      "23502",
    ],
    [
      "a workout that rides still name",
      async () => {
        const ftp = ftpRow(alice.id);
        const workout = workoutRow(alice.id);
        await rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: ftp });
        await rest("POST", TABLES.riderWorkouts, { token: alice.accessToken, body: workout });
        const ride = rideRow(alice.id, String(ftp.id), {
          workout_version_id: null,
          rider_workout_id: workout.id,
        });
        expect(
          (await rest("POST", TABLES.rides, { token: alice.accessToken, body: ride })).status,
        ).toBe(201);
        return rest("DELETE", TABLES.riderWorkouts, {
          token: alice.accessToken,
          query: `id=eq.${workout.id}&select=id`,
          prefer: "return=representation",
        });
      },
      409,
      "23503",
    ],
    [
      "an anonymous write",
      () => rest("POST", TABLES.ftpRecords, { body: ftpRow(alice.id) }),
      401,
      "42501",
    ],
  ];
  it.each(errorCases)("%s", async (_name, send, status, code) => {
    const answer = await send();
    expect(answer.status).toBe(status);
    expect(answer.json()).toMatchObject({ code, message: expect.any(String) });
    expect(Object.keys(answer.json() as object).sort()).toEqual([
      "code",
      "details",
      "hint",
      "message",
    ]);
  });

  it("a refused write leaves nothing behind", async () => {
    const before = await count(TABLES.rides);
    const ftp = ftpRow(bob.id);
    await rest("POST", TABLES.ftpRecords, { token: bob.accessToken, body: ftp });
    const refused = await rest("POST", TABLES.rides, {
      token: bob.accessToken,
      body: [rideRow(bob.id, String(ftp.id)), rideRow(bob.id, String(ftp.id))],
    });
    expect(refused.status).toBe(403);
    expect(await count(TABLES.rides)).toBe(before);
  });
});

describe("row visibility between two accounts", () => {
  it("each account sees, changes and deletes only its own rows", async () => {
    const workout = workoutRow(alice.id);
    expect(
      (await rest("POST", TABLES.riderWorkouts, { token: alice.accessToken, body: workout }))
        .status,
    ).toBe(201);
    const mine = await rest("GET", TABLES.riderWorkouts, {
      token: alice.accessToken,
      query: `select=id&id=eq.${workout.id}`,
    });
    const theirs = await rest("GET", TABLES.riderWorkouts, {
      token: bob.accessToken,
      query: `select=id&id=eq.${workout.id}`,
    });
    expect(mine.json()).toEqual([{ id: workout.id }]);
    expect(theirs.json()).toEqual([]);

    const hide = { hidden_at: "2026-04-01T00:00:00.000Z" };
    const bobPatch = await rest("PATCH", TABLES.riderWorkouts, {
      token: bob.accessToken,
      query: `id=eq.${workout.id}&select=id`,
      body: hide,
      prefer: "return=representation",
    });
    expect(bobPatch.status).toBe(200);
    expect(bobPatch.json()).toEqual([]);
    const bobDelete = await rest("DELETE", TABLES.riderWorkouts, {
      token: bob.accessToken,
      query: `id=eq.${workout.id}&select=id`,
      prefer: "return=representation",
    });
    expect(bobDelete.json()).toEqual([]);
    const stored = await t.backend.serviceQuery<{ hidden_at: string | null }>(
      "select hidden_at from api.rider_workouts where id = $1",
      [workout.id],
    );
    expect(stored).toEqual([{ hidden_at: null }]);

    const alicePatch = await rest("PATCH", TABLES.riderWorkouts, {
      token: alice.accessToken,
      query: `id=eq.${workout.id}&select=id`,
      body: hide,
      prefer: "return=representation",
    });
    expect(alicePatch.json()).toEqual([{ id: workout.id }]);
    const aliceDelete = await rest("DELETE", TABLES.riderWorkouts, {
      token: alice.accessToken,
      query: `id=eq.${workout.id}&select=id`,
      prefer: "return=representation",
    });
    expect(aliceDelete.json()).toEqual([{ id: workout.id }]);
  });

  it("consent reads show only the caller's own row", async () => {
    expect(
      (
        await rest("GET", TABLES.rideConsents, {
          token: alice.accessToken,
          query: "select=state&limit=1",
        })
      ).json(),
    ).toEqual([{ state: "affirmed" }]);
    expect(
      (
        await rest("GET", TABLES.rideConsents, {
          token: bob.accessToken,
          query: "select=state&limit=1",
        })
      ).json(),
    ).toEqual([]);
  });

  it("a forged token reads nothing and is refused", async () => {
    const [h, p] = alice.accessToken.split(".");
    const forged = await rest("GET", TABLES.riderWorkouts, {
      token: `${h}.${p}.AAAA`,
      query: "select=*",
    });
    expect(forged.status).toBe(401);
    expect(forged.json()).toMatchObject({ code: "PGRST301" });
  });
});

describe("reads", () => {
  it("pages with order, gt and limit, and the backup listing with an inner embed and an or cursor", async () => {
    const ftp = ftpRow(alice.id, { watts: 260 });
    await rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: ftp });
    const starts = [
      "2026-05-01T07:00:00Z",
      "2026-05-02T07:00:00Z",
      "2026-05-02T07:00:00Z",
      "2026-05-03T07:00:00Z",
    ];
    const rides = starts.map((started_at) =>
      rideRow(alice.id, String(ftp.id), { started_at, ended_at: "2026-05-04T07:00:00Z" }),
    );
    expect(
      (await rest("POST", TABLES.rides, { token: alice.accessToken, body: rides })).status,
    ).toBe(201);
    const query = `select=id,started_at,ftp_records!inner(watts,rider_id)&rider_id=eq.${alice.id}&started_at=gt.2026-04-30T00:00:00Z&order=started_at.desc,id.desc&limit=3`;
    const page = await rest("GET", TABLES.rides, { token: alice.accessToken, query });
    const rows = page.json() as { id: string; started_at: string; ftp_records: unknown }[];
    expect(rows).toHaveLength(3);
    expect(rows[0]).toMatchObject({
      started_at: "2026-05-03T07:00:00+00:00",
      ftp_records: { watts: 260, rider_id: alice.id },
    });
    const sameStart = rides
      .slice(1, 3)
      .map((ride) => String(ride.id))
      .sort()
      .reverse();
    expect(rows.slice(1).map((row) => row.id)).toEqual(sameStart);
    const last = rows[2];
    const cursor = `or=(started_at.lt.${last?.started_at},and(started_at.eq.${last?.started_at},id.lt.${last?.id}))`;
    const next = await rest("GET", TABLES.rides, {
      token: alice.accessToken,
      query: `${query}&${cursor.replaceAll("+", "%2B")}`,
    });
    expect(next.status, next.text).toBe(200);
    expect((next.json() as { id: string }[]).map((row) => row.id)).toEqual([rides[0]?.id]);
    expect((await rest("GET", TABLES.rides, { token: bob.accessToken, query })).json()).toEqual([]);
  });

  it("workout listing pages by id greater than the last", async () => {
    const ids = [];
    for (let i = 0; i < 3; i++) {
      const row = workoutRow(bob.id);
      ids.push(String(row.id));
      await rest("POST", TABLES.riderWorkouts, { token: bob.accessToken, body: row });
    }
    ids.sort();
    const first = (
      await rest("GET", TABLES.riderWorkouts, {
        token: bob.accessToken,
        query: "select=*&order=id.asc&limit=2",
      })
    ).json() as { id: string }[];
    expect(first.map((row) => row.id)).toEqual(ids.slice(0, 2));
    const second = (
      await rest("GET", TABLES.riderWorkouts, {
        token: bob.accessToken,
        query: `select=*&order=id.asc&limit=2&id=gt.${first[1]?.id}`,
      })
    ).json() as { id: string }[];
    expect(second.map((row) => row.id)).toEqual(ids.slice(2));
  });
});

describe("bad input is refused before any SQL, nothing written", () => {
  const cases: [string, () => Promise<RawAnswer>, number, string][] = [
    [
      "an unknown table",
      () => rest("GET", "riders", { token: alice.accessToken }),
      404,
      "PGRST205",
    ],
    [
      "an unknown selected column",
      () => rest("GET", TABLES.rides, { token: alice.accessToken, query: "select=id,password" }),
      400,
      "42703",
    ],
    [
      "an unknown filter column",
      () => rest("GET", TABLES.rides, { token: alice.accessToken, query: "secret=eq.1" }),
      400,
      "42703",
    ],
    [
      "an injected filter name",
      () =>
        rest("GET", TABLES.rides, {
          token: alice.accessToken,
          query: `${encodeURIComponent('id";drop table api.rides;--')}=eq.1`,
        }),
      400,
      "PGRST100",
    ],
    [
      "an unknown order column",
      () => rest("GET", TABLES.rides, { token: alice.accessToken, query: "order=pg_sleep.desc" }),
      400,
      "42703",
    ],
    [
      "an unknown embed",
      () =>
        rest("GET", TABLES.rides, { token: alice.accessToken, query: "select=id,users(email)" }),
      400,
      "PGRST200",
    ],
    [
      "an unknown written column",
      () =>
        rest("POST", TABLES.ftpRecords, {
          token: alice.accessToken,
          body: { ...ftpRow(alice.id), is_admin: true },
        }),
      400,
      "PGRST204",
    ],
    [
      "malformed JSON",
      () => rest("POST", TABLES.ftpRecords, { token: alice.accessToken, body: '{"id":' }),
      400,
      "PGRST102",
    ],
    [
      "another schema",
      () =>
        rest("GET", TABLES.rides, {
          token: alice.accessToken,
          headers: { "accept-profile": "auth" },
        }),
      406,
      "PGRST106",
    ],
    [
      "an unknown operator",
      () => rest("GET", TABLES.rides, { token: alice.accessToken, query: "id=like.*" }),
      400,
      "PGRST100",
    ],
  ];
  it.each(cases)("%s", async (_name, send, status, code) => {
    const before = await count(TABLES.ftpRecords);
    const answer = await send();
    expect(answer.status).toBe(status);
    expect(answer.json()).toMatchObject({ code });
    expect(await count(TABLES.ftpRecords)).toBe(before);
  });
});
