// One contract for `local_store`, run against the in-memory fake and the real host store, so
// the fake the web-tier tests lean on cannot drift from the host.
import { describe, expect, it } from "vitest";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";

type Request = Record<string, string>;
/** A step: the request and what it answers — a value, a kind, or a refused request. */
type Step = [Request, { value: unknown } | { error: "invalid" | "storage" } | { refused: true }];

const ok = (value: unknown = null) => ({ value });
const inv = { error: "invalid" as const };
const sto = { error: "storage" as const };
const dir = (path: string): Request => ({ op: "directory", path });
const write = (path: string, text: string): Request => ({ op: "writeText", path, text });
const read = (path: string): Request => ({ op: "readText", path });
const bytes = (path: string, text: string): Request => ({ op: "writeBytes", path, text });
const list = (path: string): Request => ({ op: "list", path });
const exists = (path: string): Request => ({ op: "exists", path });
const append = (path: string, text: string): Request => ({ op: "append", path, text });
const move = (path: string, to: string): Request => ({ op: "move", path, to });
const moveIfAbsent = (path: string, to: string): Request => ({ op: "moveIfAbsent", path, to });
const remove = (path: string): Request => ({ op: "remove", path });

const seg200 = "a".repeat(200);
const path640 = ["b".repeat(200), "c".repeat(200), "d".repeat(200), "e".repeat(37)].join("/");

export const CONTRACT_CASES: [string, Step[]][] = [
  [
    "the root",
    [
      [dir(""), ok()],
      [exists(""), ok(true)],
      [list(""), ok([])],
      [remove(""), inv],
      [write("", "x"), inv],
      [read(""), sto],
      [{ op: "capacity", path: "x" }, inv],
    ],
  ],
  [
    "path rules",
    [
      [exists("..."), ok(false)],
      [exists("a.b.c"), ok(false)],
      [exists(seg200), ok(false)],
      [exists(path640), ok(false)],
      [exists(path640 + "e"), inv],
      [exists("a".repeat(201)), inv],
      [exists("/a"), inv],
      [exists("a/"), inv],
      [exists("a//b"), inv],
      [exists("."), inv],
      [exists("a/.."), inv],
      [exists("a b"), inv],
      [exists("é"), inv],
    ],
  ],
  [
    "directories",
    [
      [dir("a/b"), ok()],
      [exists("a"), ok(true)],
      [list("a"), ok(["b"])],
      [write("f", "x"), ok()],
      [dir("f/x"), sto],
      [exists("f/x"), ok(false)],
      [list("f"), sto],
      [list("missing"), sto],
    ],
  ],
  [
    "text files and appends",
    [
      [write("missing/t", "x"), sto],
      [dir("d"), ok()],
      [write("d", "x"), inv],
      [write("t", "one"), ok()],
      [append("t", "-two"), ok()],
      [append("t", "-three"), ok()],
      [read("t"), ok("one-two-three")],
      [write("t", "fresh"), ok()],
      [read("t"), ok("fresh")],
      [append("new", "made"), ok()],
      [read("new"), ok("made")],
      [append("d", "x"), sto],
      [append("nodir/x", "x"), sto],
      [exists("nodir/x"), ok(false)],
      [write("u", "é✓"), ok()],
      [read("u"), ok("é✓")],
    ],
  ],
  [
    "binary files",
    [
      [bytes("b", "AAEC"), ok()],
      [{ op: "readBytes", path: "b" }, ok("AAEC")],
      [bytes("c", "QQ=="), ok()],
      [{ op: "readBytes", path: "c" }, ok("QQ==")],
      [read("b"), sto],
      [append("b", "x"), sto],
      [write("t", "x"), ok()],
      [{ op: "readBytes", path: "t" }, sto],
      [bytes("x", "QQ"), inv],
      [bytes("x", "QR=="), inv],
      [bytes("x", "QUJ="), inv],
      [bytes("x", " QQ=="), inv],
      [bytes("x", "Q==="), inv],
      [bytes("x", "QQ=A"), inv],
      [exists("x"), ok(false)],
    ],
  ],
  [
    "moves",
    [
      [write("a", "A"), ok()],
      [write("b", "B"), ok()],
      [dir("d"), ok()],
      [moveIfAbsent("a", "b"), ok(false)],
      [read("b"), ok("B")],
      [move("a", "b"), ok()],
      [read("b"), ok("A")],
      [exists("a"), ok(false)],
      [move("a", "c"), sto],
      [moveIfAbsent("a", "c"), ok(false)],
      [move("b", "b"), inv],
      [move("b", "d/b"), inv],
      [move("d", "e"), inv],
      [move("b", "d"), inv],
      [moveIfAbsent("b", "c"), ok(true)],
      [read("c"), ok("A")],
      [append("c", "+"), ok()],
      [move("c", "e"), ok()],
      [read("e"), ok("A+")],
      [move("e", ""), inv],
      [move("", "e"), inv],
    ],
  ],
  [
    "remove and listing order",
    [
      [dir("a/x/y"), ok()],
      [write("a/x/y/f", "f"), ok()],
      [write("ab", "1"), ok()],
      [write("a.b", "1"), ok()],
      [write("a-b", "1"), ok()],
      [remove("a"), ok()],
      [exists("a/x/y/f"), ok(false)],
      [exists("a"), ok(false)],
      [list(""), ok(["a-b", "a.b", "ab"])],
      [remove("missing"), ok()],
      [write("_", "1"), ok()],
      [write("A", "1"), ok()],
      [write("0", "1"), ok()],
      [write(".", "1"), inv],
      [write("-", "1"), ok()],
      [list(""), ok(["-", "0", "A", "_", "a-b", "a.b", "ab"])],
    ],
  ],
  [
    "size limits",
    [
      [write("big", "x".repeat(25_165_824)), ok()],
      [write("big", "x".repeat(25_165_825)), inv],
      [append("big", "y".repeat(8_388_608)), ok()],
      [append("big", "y".repeat(8_388_609)), inv],
      [bytes("bin", "A".repeat(33_554_436)), inv],
    ],
  ],
  [
    "strict requests",
    [
      [{ op: "exists", path: "a", extra: "x" }, { refused: true }],
      [{ op: "writeText", path: "a" }, { refused: true }],
      [{ op: "Exists", path: "a" }, { refused: true }],
      [{ op: "nope", path: "a" }, { refused: true }],
      [{ op: "exists", path: 3 } as unknown as Request, { refused: true }],
      [exists("a"), ok(false)],
    ],
  ],
];

async function outcome(bridge: HostBridge, request: Request): Promise<Step[1]> {
  try {
    return { value: await bridge.invoke("local_store", { request }) };
  } catch (e) {
    if (e === "invalid" || e === "storage") return { error: e };
    if (e instanceof Error && e.message.startsWith("invalid args")) return { refused: true };
    throw e;
  }
}

/** Registers the contract against bridges made fresh (over an empty store) for each case. */
export function describeLocalStoreContract(
  label: string,
  fresh: () => Promise<{ bridge: HostBridge; close: () => Promise<void> }>,
): void {
  describe(`local_store contract: ${label}`, () => {
    // The size cases write 24 MiB texts; on the real store each is a durable commit.
    it.each(CONTRACT_CASES)("%s", { timeout: 120_000 }, async (_name, steps) => {
      const { bridge, close } = await fresh();
      try {
        for (const [i, [request, expected]] of steps.entries()) {
          const got = await outcome(bridge, request);
          expect({ step: i, op: request.op, path: request.path, got }).toEqual({
            step: i,
            op: request.op,
            path: request.path,
            got: expected,
          });
        }
      } finally {
        await close();
      }
    });

    it("capacity answers a count of free bytes", async () => {
      const { bridge, close } = await fresh();
      try {
        const free = await bridge.invoke("local_store", { request: { op: "capacity", path: "" } });
        expect(typeof free).toBe("number");
        expect(free as number).toBeGreaterThan(0);
        expect(free as number).toBeLessThanOrEqual(Number.MAX_SAFE_INTEGER);
      } finally {
        await close();
      }
    });
  });
}
