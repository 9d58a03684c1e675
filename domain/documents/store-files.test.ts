import { describe, expect, it } from "vitest";
import { createFakeHost, FakeLocalStore } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { envelopeText, mkdir, OTHER_PID, PID, put, stored } from "../../tests/support/store-files";
import { atomicWrite, readEnvelopeAt } from "./atomic-write";
import type { MigrationStep } from "./dependencies";
import { parseEnvelope } from "./envelope";
import { migrateEnvelope } from "./migration";
import { documentPath, partitionDirectory } from "./names";
import { quarantineDocument } from "./quarantine";
import { recoverDocumentTemps, recoverTemporaryDocuments } from "./recovery";
import { serializeOpenTask, serializePartitionTask } from "./task-chains";

const PROFILE = documentPath(PID, "profile");
const DIR = partitionDirectory(PID);
const fields = (revision: number, payload: unknown = { n: revision }) => ({
  schemaVersion: 1,
  partitionId: PID,
  document: "profile",
  revision,
  writtenAt: "2026-01-05T06:30:00.000Z",
  payload: payload as null,
});

function setup() {
  const store = new FakeLocalStore();
  mkdir(store, DIR);
  const host = createFakeHost(store);
  return { store, host, deps: storeDependencies(host) };
}

describe("atomic write", () => {
  it("writes a temporary file in the target's directory and moves it over the target", async () => {
    const { store, host, deps } = setup();
    expect(await atomicWrite(deps, PROFILE, fields(1))).toEqual({ ok: true });
    expect(host.faults.calls.map((c) => c.op)).toEqual(["capacity", "writeText", "move"]);
    expect(host.faults.calls[1]!.path).toMatch(
      new RegExp(`^${DIR}/\\.profile\\.json\\.tmp-[0-9a-f]{16}$`),
    );
    expect(store.paths().filter((p) => p.startsWith(DIR + "/"))).toEqual([PROFILE]);
    expect(stored(store, PROFILE)?.revision).toBe(1);
  });

  it.each([
    [
      10_485_759,
      false,
      {
        ok: false,
        failure: { kind: "low-storage", availableBytes: 10_485_759, requiredBytes: 10_485_760 },
      },
    ],
    [10_485_760, false, { ok: true }],
    [0, true, { ok: true }],
  ])("with %d free bytes (bypass %s)", async (free, bypassReserve, answer) => {
    const { store, deps } = setup();
    await atomicWrite(deps, PROFILE, fields(1));
    store.freeBytes = free;
    expect(await atomicWrite(deps, PROFILE, fields(2), { bypassReserve })).toEqual(answer);
    expect(stored(store, PROFILE)?.revision).toBe(answer.ok ? 2 : 1);
  });

  it.each([
    ["capacity", "availableBytes", false],
    ["writeText", "writeText", true],
    ["move", "move", false],
  ] as const)("a failed %s answers io %s", async (op, operation, atTemporary) => {
    const { host, deps } = setup();
    host.faults.failNth(op, 1);
    const result = await atomicWrite(deps, PROFILE, fields(1));
    expect(result).toMatchObject({ ok: false, failure: { kind: "io", operation } });
    const path = !result.ok && result.failure.kind === "io" ? result.failure.path : "";
    expect(path === PROFILE).toBe(!atTemporary);
  });

  it("removes its temporary file when the move fails over an existing target, else keeps it", async () => {
    const { store, host, deps } = setup();
    host.faults.failNth("move", 1);
    await atomicWrite(deps, PROFILE, fields(1));
    const temps = () => store.paths().filter((p) => p.includes(".tmp-"));
    expect(temps()).toHaveLength(1); // kept beside a missing target: recovery restores it
    expect(await recoverTemporaryDocuments(deps)).toEqual({ ok: true });
    expect(stored(store, PROFILE)?.revision).toBe(1);
    host.faults.failNth("move", 2);
    expect(await atomicWrite(deps, PROFILE, fields(2))).toMatchObject({
      failure: { operation: "move", path: PROFILE },
    });
    expect(temps()).toEqual([]);
    expect(stored(store, PROFILE)?.revision).toBe(1);
  });

  it.each([
    ["not JSON", { when: new Date(0) }],
    ["nested deeper than a read accepts", JSON.parse("[".repeat(200) + "]".repeat(200))],
  ])("answers io serialize for a payload %s, and writes nothing", async (_name, payload) => {
    const { store, deps } = setup();
    const before = store.paths();
    expect(await atomicWrite(deps, PROFILE, fields(1, payload))).toEqual({
      ok: false,
      failure: { kind: "io", operation: "serialize", path: PROFILE },
    });
    expect(store.paths()).toEqual(before);
  });
});

describe("checked read", () => {
  it.each([
    ["absent", null, { ok: true, value: null }],
    [
      "corrupt",
      "{x",
      {
        ok: false,
        failure: { kind: "corrupt", document: "profile", path: PROFILE, reason: "unreadable" },
      },
    ],
  ])("%s document", async (_n, text, answer) => {
    const { store, deps } = setup();
    if (text !== null) put(store, PROFILE, text);
    expect(await readEnvelopeAt(deps, PROFILE, { document: "profile", partitionId: PID })).toEqual(
      answer,
    );
  });

  it.each([
    ["exists", "exists"],
    ["readText", "readText"],
  ] as const)("a failed %s answers io %s", async (op, operation) => {
    const { store, host, deps } = setup();
    put(store, PROFILE, envelopeText({ document: "profile" }));
    host.faults.failNth(op, 1);
    expect(await readEnvelopeAt(deps, PROFILE, { document: "profile", partitionId: PID })).toEqual({
      ok: false,
      failure: { kind: "io", operation, path: PROFILE },
    });
  });
});

const temp = (hex: string, dir = DIR, name = "profile") => `${dir}/.${name}.json.tmp-${hex}`;

describe("recovery of temporary files", () => {
  const valid = (revision: number, partitionId = PID) =>
    envelopeText({ document: "profile", revision, partitionId, payload: { revision } });
  const cases: {
    name: string;
    files: [string, string][];
    after: Record<string, number | undefined>;
    gone: string[];
  }[] = [
    {
      name: "restores a temporary file beside a missing document",
      files: [[temp("aa"), valid(2)]],
      after: { [PROFILE]: 2 },
      gone: [temp("aa")],
    },
    {
      name: "deletes one beside a present document",
      files: [
        [PROFILE, valid(1)],
        [temp("aa"), valid(9)],
      ],
      after: { [PROFILE]: 1 },
      gone: [temp("aa")],
    },
    {
      name: "takes the highest valid revision",
      files: [
        [temp("aa"), valid(2)],
        [temp("bb"), valid(5)],
        [temp("cc"), valid(3)],
      ],
      after: { [PROFILE]: 5 },
      gone: [temp("aa"), temp("bb"), temp("cc")],
    },
    {
      name: "takes the first listed on a tie",
      files: [
        [temp("bb"), envelopeText({ document: "profile", revision: 4, payload: "second" })],
        [temp("aa"), envelopeText({ document: "profile", revision: 4, payload: "first" })],
      ],
      after: { [PROFILE]: 4 },
      gone: [temp("aa"), temp("bb")],
    },
    {
      name: "deletes junk and envelopes of another partition",
      files: [
        [temp("aa"), "junk"],
        [temp("bb"), valid(3, OTHER_PID)],
      ],
      after: { [PROFILE]: undefined },
      gone: [temp("aa"), temp("bb")],
    },
    {
      name: "deletes one in a directory whose name is no partition id",
      files: [
        [
          "partitions/junk/.profile.json.tmp-00",
          envelopeText({ document: "profile", partitionId: "junk", revision: 1 }),
        ],
      ],
      after: { "partitions/junk/profile.json": undefined },
      gone: ["partitions/junk/.profile.json.tmp-00"],
    },
    {
      name: "deletes a temporary file directly in partitions",
      files: [["partitions/.x.json.tmp-00", valid(1)]],
      after: {},
      gone: ["partitions/.x.json.tmp-00"],
    },
    {
      name: "deletes a top-level one of another name",
      files: [[".profile.json.tmp-00", valid(1)]],
      after: {},
      gone: [".profile.json.tmp-00"],
    },
    {
      name: "restores the root from a top-level one",
      files: [
        [
          ".local.json.tmp-0a",
          envelopeText({
            document: "root",
            partitionId: null,
            revision: 2,
            payload: { activePartitionId: PID },
          }),
        ],
      ],
      after: { "local.json": 2 },
      gone: [".local.json.tmp-0a"],
    },
  ];
  it.each(cases)("$name", async ({ files, after, gone }) => {
    const { store, deps } = setup();
    mkdir(store, "partitions");
    for (const [path, text] of files) put(store, path, text);
    expect(await recoverTemporaryDocuments(deps)).toEqual({ ok: true });
    for (const [path, revision] of Object.entries(after))
      expect(stored(store, path)?.revision).toBe(revision);
    for (const path of gone) expect(store.paths()).not.toContain(path);
  });

  it("keeps names that only look like temporary files", async () => {
    const { store, deps } = setup();
    mkdir(store, "partitions");
    const odd = [
      `${DIR}/.profile.json.tmp-AB`,
      `${DIR}/profile.json.tmp-ab`,
      `${DIR}/.Profile.json.tmp-ab`,
    ];
    for (const path of odd) put(store, path, "x");
    await recoverTemporaryDocuments(deps);
    for (const path of odd) expect(store.paths()).toContain(path);
  });

  it("tie goes to the first listed", async () => {
    const { store, deps } = setup();
    mkdir(store, "partitions");
    put(store, temp("bb"), envelopeText({ document: "profile", revision: 4, payload: "second" }));
    put(store, temp("aa"), envelopeText({ document: "profile", revision: 4, payload: "first" }));
    await recoverTemporaryDocuments(deps);
    expect(stored(store, PROFILE)?.payload).toBe("first");
  });

  it.each([
    ["list", 1, { kind: "io", operation: "list", path: "partitions" }],
    ["moveIfAbsent", 1, { kind: "io", operation: "move", path: PROFILE }],
  ] as const)("a failed %s answers %o", async (op, n, failure) => {
    const { store, host, deps } = setup();
    mkdir(store, "partitions");
    put(store, temp("aa"), valid(2));
    host.faults.failNth(op, n);
    expect(await recoverTemporaryDocuments(deps)).toEqual({ ok: false, failure });
    expect(store.paths()).toContain(temp("aa"));
  });

  it("a document that cannot be restored on read answers io recover-temp", async () => {
    const { store, host, deps } = setup();
    put(store, temp("aa"), valid(2));
    host.faults.failNth("readText", 1);
    expect(await recoverDocumentTemps(deps, PID, "profile")).toEqual({
      ok: false,
      failure: { kind: "io", operation: "recover-temp", path: PROFILE },
    });
    expect(await recoverDocumentTemps(deps, PID, "profile")).toEqual({ ok: true });
    expect(stored(store, PROFILE)?.revision).toBe(2);
  });
});

describe("quarantine", () => {
  it.each([
    [
      "profile",
      PID,
      new RegExp(`^${DIR}/profile\\.corrupt-1767594600000-[0-9a-f]{8}\\.json$`),
      PROFILE,
    ],
    ["root", null, /^local\.corrupt-1767594600000-[0-9a-f]{8}\.json$/, "local.json"],
  ])("moves %s aside under its quarantine name", async (document, partitionId, name, source) => {
    const { store, deps } = setup();
    put(store, source, "damaged");
    const result = await quarantineDocument(deps, partitionId, document);
    expect(result.ok && result.quarantinedPath).toMatch(name);
    expect(store.paths()).not.toContain(source);
    expect(result.ok && store.textAt(result.quarantinedPath)).toBe("damaged");
  });

  it.each([
    ["Profile", PID, { kind: "io", operation: "document-name", path: "Profile" }],
    ["1rides", PID, { kind: "io", operation: "document-name", path: "1rides" }],
    ["profile", null, { kind: "invalid-payload", document: "profile" }],
    ["rides", PID, { kind: "io", operation: "move", path: documentPath(PID, "rides") }],
  ])("refuses %s in partition %s", async (document, partitionId, failure) => {
    const { deps } = setup();
    expect(await quarantineDocument(deps, partitionId, document)).toEqual({ ok: false, failure });
  });

  it("never moves onto an existing quarantine file", async () => {
    const { store, deps } = setup();
    put(store, PROFILE, "damaged");
    const fixed = { randomBytes: (n: number) => new Uint8Array(n).fill(0xab) };
    const first = await quarantineDocument({ ...deps, random: fixed }, PID, "profile");
    put(store, PROFILE, "damaged again");
    const second = await quarantineDocument({ ...deps, random: fixed }, PID, "profile");
    expect(second).toEqual({
      ok: false,
      failure: {
        kind: "io",
        operation: "quarantine-exists",
        path: first.ok ? first.quarantinedPath : "",
      },
    });
    expect(store.textAt(PROFILE)).toBe("damaged again");
  });
});

describe("migration", () => {
  const v1 = () => {
    const parsed = parseEnvelope(
      envelopeText({ document: "profile", revision: 7, payload: { n: 1 } }),
      { document: "profile", partitionId: PID },
      storeDependencies(createFakeHost()).sha256Text,
    );
    if (!parsed.ok) throw new Error("fixture");
    return parsed.envelope;
  };
  const bump: MigrationStep = (e) => ({
    ...e,
    schemaVersion: e.schemaVersion + 1,
    payload: { n: (e.payload as { n: number }).n * 10 },
  });
  const cases: [string, [number, MigrationStep][], number, unknown][] = [
    [
      "applies each step with a fresh checksum",
      [
        [1, bump],
        [2, bump],
      ],
      3,
      { schemaVersion: 3, revision: 7, payload: { n: 100 } },
    ],
    [
      "needs a step for every version",
      [[1, bump]],
      3,
      { failure: { kind: "unsupported-schema", found: 2, supported: 3 } },
    ],
    [
      "needs exactly the next version",
      [[1, (e) => ({ ...e, schemaVersion: 3 })]],
      3,
      { failure: { kind: "unsupported-schema", found: 3, supported: 3 } },
    ],
    [
      "turns a throwing step into io",
      [
        [
          1,
          () => {
            throw new Error("x");
          },
        ],
      ],
      2,
      { failure: { kind: "io", operation: "migration", path: PROFILE } },
    ],
    [
      "refuses a step that renames the document",
      [[1, (e) => ({ ...e, schemaVersion: 2, document: "rides" })]],
      2,
      { failure: { kind: "corrupt", document: "profile", path: PROFILE, reason: "format" } },
    ],
    ["leaves a current envelope alone", [], 1, { schemaVersion: 1, payload: { n: 1 } }],
  ];
  it.each(cases)("%s", async (_n, steps, target, answer) => {
    const deps = { ...storeDependencies(createFakeHost()), migrations: new Map(steps) };
    const result = await migrateEnvelope(
      deps,
      { document: "profile", path: PROFILE, envelope: v1() },
      target,
    );
    if ("failure" in (answer as object))
      expect(result).toEqual({ ok: false, ...(answer as object) });
    else {
      expect(result.ok && result.envelope).toMatchObject(answer as object);
      const e = result.ok ? result.envelope : null;
      expect(e && e.payloadSha256).toBe(e && deps.sha256Text(JSON.stringify(e.payload)));
    }
  });
});

describe("task chains", () => {
  it("runs one partition's tasks in call order; a rejection does not stop the chain", async () => {
    const seen: string[] = [];
    const slow =
      (label: string, ms: number, reject = false) =>
      async () => {
        await new Promise((r) => setTimeout(r, ms));
        seen.push(label);
        if (reject) throw new Error(label);
        return label;
      };
    const a = serializePartitionTask("p", slow("a", 20, true));
    const b = serializePartitionTask("p", slow("b", 1));
    const other = serializePartitionTask("q", slow("other", 5));
    const open = serializeOpenTask(slow("open", 1));
    await expect(a).rejects.toThrow("a");
    await expect(b).resolves.toBe("b");
    await other;
    await open;
    expect(seen.indexOf("b")).toBeGreaterThan(seen.indexOf("a"));
    expect(seen.indexOf("other")).toBeLessThan(seen.indexOf("a"));
  });
});
