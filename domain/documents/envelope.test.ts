import { describe, expect, it } from "vitest";
import { sha256Text } from "../hashing/sha256";
import { MAX_JSON_DEPTH } from "../validation/json-depth";
import {
  buildEnvelope,
  isJsonValue,
  parseEnvelope,
  serializeEnvelope,
  type EnvelopeFields,
} from "./envelope";

const PID = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
const fields: EnvelopeFields = {
  schemaVersion: 1,
  partitionId: PID,
  document: "profile",
  revision: 3,
  writtenAt: "2026-01-05T06:30:00.000Z",
  payload: { b: [1, "x", null], a: true },
};
const expected = { document: "profile", partitionId: PID };
const good = () => JSON.parse(serializeEnvelope(fields, sha256Text)) as Record<string, unknown>;
const text = (change: (e: Record<string, unknown>) => void) => {
  const e = good();
  change(e);
  return JSON.stringify(e);
};

/** An envelope whose payload is arrays nested `levels` deep, built as text as a hostile file is. */
function nestedText(levels: number): string {
  const payload = "[".repeat(levels) + "]".repeat(levels);
  return JSON.stringify({ ...good(), payload: 0 }).replace('"payload":0', `"payload":${payload}`);
}

describe("envelope", () => {
  it("serialises its keys in the fixed order with the canonical payload hash", () => {
    const e = buildEnvelope(fields, sha256Text);
    expect(Object.keys(e)).toEqual([
      "format",
      "schemaVersion",
      "partitionId",
      "document",
      "revision",
      "writtenAt",
      "payloadSha256",
      "payload",
    ]);
    expect(e.format).toBe("velandro-local-document");
    // Canonical form sorts keys: the hash does not depend on the order they were written in.
    expect(e.payloadSha256).toBe(sha256Text('{"a":true,"b":[1,"x",null]}'));
  });

  it("reads back what it wrote, rebuilt in the fixed order", () => {
    const reordered = JSON.stringify(Object.fromEntries(Object.entries(good()).reverse()));
    const parsed = parseEnvelope(reordered, expected, sha256Text);
    expect(parsed).toEqual({ ok: true, envelope: buildEnvelope(fields, sha256Text) });
    expect(Object.keys(parsed.ok ? parsed.envelope : {})[0]).toBe("format");
  });

  const hash = good().payloadSha256 as string;
  const refusals: [string, string, string][] = [
    ["not JSON", "{", "unreadable"],
    ["an array", "[]", "unreadable"],
    ["null", "null", "unreadable"],
    ["schemaVersion as text", text((e) => (e.schemaVersion = "1")), "schema"],
    ["schemaVersion 0", text((e) => (e.schemaVersion = 0)), "schema"],
    [
      "schema checked before format",
      text((e) => ((e.schemaVersion = 1.5), (e.format = "x"))),
      "schema",
    ],
    ["another format", text((e) => (e.format = "velandro-local")), "format"],
    ["another document", text((e) => (e.document = "rides")), "format"],
    [
      "another partition",
      text((e) => (e.partitionId = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c")),
      "format",
    ],
    ["null partition where one is expected", text((e) => (e.partitionId = null)), "format"],
    ["revision 0", text((e) => (e.revision = 0)), "format"],
    ["writtenAt without Z", text((e) => (e.writtenAt = "2026-01-05T06:30:00.000")), "format"],
    ["writtenAt not a real instant", text((e) => (e.writtenAt = "2026-02-30T06:30:00Z")), "format"],
    ["upper-case hash", text((e) => (e.payloadSha256 = hash.toUpperCase())), "format"],
    ["payload missing", text((e) => delete e.payload), "format"],
    ["payload number too large", JSON.stringify(good()).replace('"a":true', '"a":1e400'), "format"],
    ["format checked before checksum", text((e) => ((e.revision = -1), (e.payload = 5))), "format"],
    ["a changed payload", text((e) => (e.payload = { a: false, b: [1, "x", null] })), "checksum"],
    ["a payload nested 5,000 levels", nestedText(5000), "format"],
    ["a payload nested 100,000 levels", nestedText(100_000), "format"],
    ["a payload one level past the limit", nestedText(MAX_JSON_DEPTH + 1), "format"],
  ];
  it.each(refusals)("refuses %s", (_name, input, reason) => {
    expect(parseEnvelope(input, expected, sha256Text)).toEqual({ ok: false, reason });
  });

  it("reads a payload nested exactly as deep as the limit", () => {
    const payload = JSON.parse("[".repeat(MAX_JSON_DEPTH) + "]".repeat(MAX_JSON_DEPTH));
    const input = serializeEnvelope({ ...fields, payload }, sha256Text);
    expect(parseEnvelope(input, expected, sha256Text).ok).toBe(true);
  });

  it("refuses a partition id that is not a rider account id, even when it was expected", () => {
    const odd = "partition-one";
    const input = text((e) => (e.partitionId = odd));
    expect(parseEnvelope(input, { document: "profile", partitionId: odd }, sha256Text)).toEqual({
      ok: false,
      reason: "format",
    });
  });

  it("hashes a payload with an own __proto__ key like any other key", () => {
    const payload = JSON.parse('{"__proto__":{"x":1}}');
    const input = serializeEnvelope({ ...fields, payload }, sha256Text);
    const parsed = parseEnvelope(input, expected, sha256Text);
    expect(parsed.ok).toBe(true);
    expect(parsed.ok && Object.keys(parsed.envelope.payload as object)).toEqual(["__proto__"]);
  });

  it.each([
    [null, true],
    ["x", true],
    [0, true],
    [[1, [true]], true],
    [{ a: { b: null } }, true],
    [Object.create(null), true],
    [Number.NaN, false],
    [Infinity, false],
    [undefined, false],
    [{ a: undefined }, false],
    [new Array(2), false],
    [new Date(0), false],
    [new Map(), false],
    [() => 1, false],
    [1n, false],
  ])("isJsonValue(%o) is %s", (value, result) => {
    expect(isJsonValue(value)).toBe(result);
  });
});
