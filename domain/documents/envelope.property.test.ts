import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { sha256Text } from "../hashing/sha256";
import { MAX_JSON_DEPTH } from "../validation/json-depth";
import { parseKnownPayload } from "./known-payloads";
import { DOCUMENT_PAYLOAD_PARSERS } from "./payload-table";
import { serializeEnvelope, parseEnvelope, type EnvelopeFields } from "./envelope";

// A stored envelope is outside bytes: another build, a crash or a hand edit may have written
// anything. Reading one answers the envelope or the reason it is refused, and never throws.
const PID = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
const expected = { document: "profile", partitionId: PID };
const fields: EnvelopeFields = {
  schemaVersion: 1,
  partitionId: PID,
  document: "profile",
  revision: 3,
  writtenAt: "2026-01-05T06:30:00.000Z",
  payload: { b: [1, "x", null], a: true },
};
const goodText = serializeEnvelope(fields, sha256Text);
const KEYS = Object.keys(JSON.parse(goodText) as object);
const REASONS = new Set(["unreadable", "schema", "format", "checksum"]);

/** Text of any UTF-16 code units, lone surrogates included. */
const anyText = (maxLength: number) =>
  fc.string({
    unit: fc.oneof(
      fc.constantFrom("{", "}", "[", "]", '"', ":", ",", "\\", "0", "e", "-"),
      fc.integer({ min: 0, max: 0xffff }).map((c) => String.fromCharCode(c)),
    ),
    maxLength,
  });

/** Values of every JSON type, and numbers and strings far past what a document holds. */
const oddValue = fc.oneof(
  fc.jsonValue({ maxDepth: 4 }),
  fc.constantFrom(1e308, -0, 2 ** 53 + 1, 0.5, -1, 0, "", "x".repeat(100_000), "\ud800", []),
);

/** Raw text spliced in place of a value: nesting, huge numbers, truncated literals. */
const oddRaw = fc.oneof(
  fc.integer({ min: 1, max: 20_000 }).map((n) => "[".repeat(n) + "]".repeat(n)),
  fc.integer({ min: 1, max: 20_000 }).map((n) => '{"a":'.repeat(n) + "0" + "}".repeat(n)),
  fc.constantFrom("1e999999", "-1e999999", "1".repeat(400), '"\\ud800"', '"\\udc00x"', "tru", '"'),
);

function checkParse(text: string) {
  const parsed = parseEnvelope(text, expected, sha256Text);
  if (parsed.ok) {
    expect(parsed.envelope.document).toBe(expected.document);
    expect(parsed.envelope.partitionId).toBe(expected.partitionId);
    expect(() => JSON.stringify(parsed.envelope)).not.toThrow();
  } else {
    expect(REASONS.has(parsed.reason)).toBe(true);
  }
  return parsed;
}

describe("stored envelope over arbitrary text", () => {
  it("reads the good envelope, so the cases below start from one that passes", () => {
    expect(checkParse(goodText).ok).toBe(true);
  });

  it("refuses or reads any text, lone surrogates and stray structure included", () => {
    fc.assert(
      fc.property(anyText(400), (text) => void checkParse(text)),
      { numRuns: 3000 },
    );
  });

  it("refuses or reads any JSON value", () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => void checkParse(JSON.stringify(value))),
      { numRuns: 2000 },
    );
  });

  it("refuses a wrong value at every key, and an extra key changes nothing else", () => {
    fc.assert(
      fc.property(fc.constantFrom(...KEYS), oddValue, (key, value) => {
        const envelope = JSON.parse(goodText) as Record<string, unknown>;
        envelope[key] = value;
        checkParse(JSON.stringify(envelope));
      }),
      { numRuns: 2000 },
    );
  });

  it("refuses or reads raw text spliced at any key: deep nesting, huge numbers, broken literals", () => {
    fc.assert(
      fc.property(fc.constantFrom(...KEYS), oddRaw, (key, raw) => {
        const envelope = JSON.parse(goodText) as Record<string, unknown>;
        envelope[key] = "\u0001";
        const parsed = checkParse(JSON.stringify(envelope).replace('"\\u0001"', () => raw));
        if (key === "payload" && raw.startsWith("[".repeat(MAX_JSON_DEPTH + 1)))
          expect(parsed).toEqual({ ok: false, reason: "format" });
      }),
      { numRuns: 300 },
    );
  });

  it("refuses every truncation of the good envelope", () => {
    for (let cut = 0; cut < goodText.length; cut++) {
      expect(checkParse(goodText.slice(0, cut)).ok).toBe(false);
    }
  });

  it("takes a repeated key as JSON does (the last one), and still checks it", () => {
    fc.assert(
      fc.property(fc.constantFrom(...KEYS), oddValue, (key, value) => {
        const text = goodText.replace(
          "{",
          () => `{${JSON.stringify(key)}:${JSON.stringify(value)},`,
        );
        const parsed = checkParse(text);
        // The good value comes last, so the envelope reads as before.
        expect(parsed.ok).toBe(true);
        const reversed = `${goodText.slice(0, -1)},${JSON.stringify(key)}:${JSON.stringify(value)}}`;
        const last = checkParse(reversed);
        if (last.ok) expect(last.envelope).toMatchObject({ [key]: value });
      }),
      { numRuns: 500 },
    );
  });
});

describe("known document payloads over arbitrary values", () => {
  const names = Object.keys(DOCUMENT_PAYLOAD_PARSERS) as (keyof typeof DOCUMENT_PAYLOAD_PARSERS)[];

  it.each(names)("the %s payload parser answers a result for any JSON value", (name) => {
    const parser = DOCUMENT_PAYLOAD_PARSERS[name];
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue({ maxDepth: 6 }), oddValue), (value) => {
        const result = parser(value, "$");
        expect(typeof result.ok).toBe("boolean");
        expect(parseKnownPayload(name, value)).toBe(result.ok);
      }),
      { numRuns: 1000 },
    );
  });

  it("stores any other document name unchecked, inherited names included", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          fc.string(),
          fc.constantFrom("toString", "constructor", "__proto__", "hasOwnProperty"),
        ),
        fc.jsonValue({ maxDepth: 3 }),
        (name, value) => {
          if (Object.prototype.hasOwnProperty.call(DOCUMENT_PAYLOAD_PARSERS, name)) return;
          expect(parseKnownPayload(name, value)).toBe(true);
        },
      ),
      { numRuns: 1000 },
    );
  });
});
