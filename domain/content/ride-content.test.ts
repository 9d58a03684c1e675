import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { sha256Text } from "../hashing/sha256";
import { err, issue, type Issue } from "../validation/result";
import { contentOf, rideContentArbitrary, segmentsOf, VERSION_ID } from "./fixtures";
import {
  computeContentHash,
  parseRideContent,
  toWireRideContent,
  verifyContentHash,
  type RideContent,
} from "./ride-content";

const HASH = "0".repeat(64);
const base = () => ({
  workoutVersionId: VERSION_ID,
  contentSchemaVersion: 1,
  segments: segmentsOf([[60, 50, 100]]),
  contentHash: HASH,
});
const protocol = (start: number, end: number) => ({
  protocolVersion: 1,
  scoredIntervalStartTick: start,
  scoredIntervalEndTick: end,
  rule: "ramp_75_best_rolling_60s",
});
const duration = issue(
  "$.segments",
  "range",
  "expected total duration between 60 and 21600 seconds",
);

describe("parseRideContent", () => {
  it.each<[string, Record<string, unknown>, Issue[]]>([
    ["60 seconds pass", {}, []],
    ["59 seconds", { segments: segmentsOf([[59, 50, 50]]) }, [duration]],
    ["21,600 seconds pass", { segments: segmentsOf([[21_600, 50, 50]]) }, []],
    [
      "21,601 seconds",
      {
        segments: segmentsOf([
          [21_000, 50, 50],
          [601, 50, 50],
        ]),
      },
      [duration],
    ],
    ["300 % passes", { segments: segmentsOf([[60, 300, 0]]) }, []],
    [
      "300.5 % and -1 %",
      { segments: segmentsOf([[60, 300.5, -1]]) },
      [
        issue("$.segments[0].startFtpPercent", "range", "expected ftp percent between 0 and 300"),
        issue("$.segments[0].endFtpPercent", "range", "expected ftp percent between 0 and 300"),
      ],
    ],
    [
      "schema version 2",
      { contentSchemaVersion: 2 },
      [issue("$.contentSchemaVersion", "unknown-version", "expected content schema version 1")],
    ],
    [
      "no segment",
      { segments: [] },
      [issue("$.segments", "range", "expected at least one segment")],
    ],
    [
      "a gap reported once, the next checked from its predecessor's own start",
      {
        segments: [
          { startTick: 0, durationSeconds: 60, startFtpPercent: 50, endFtpPercent: 50 },
          { startTick: 61, durationSeconds: 30, startFtpPercent: 50, endFtpPercent: 50 },
          { startTick: 91, durationSeconds: 30, startFtpPercent: 50, endFtpPercent: 50 },
          { startTick: 122, durationSeconds: 30, startFtpPercent: 50, endFtpPercent: 50 },
        ],
      },
      [
        issue("$.segments[1].startTick", "range", "expected contiguous start tick 60"),
        issue("$.segments[3].startTick", "range", "expected contiguous start tick 121"),
      ],
    ],
    ["a cue at the total passes", { timedInstructions: [{ tickSeconds: 60, text: "go" }] }, []],
    [
      "a cue one second later",
      {
        timedInstructions: [
          { tickSeconds: 0, text: "a" },
          { tickSeconds: 61, text: "b" },
        ],
      },
      [
        issue(
          "$.timedInstructions[1].tickSeconds",
          "range",
          "expected instruction tick within workout duration",
        ),
      ],
    ],
    ["an empty cue list is kept as written", { timedInstructions: [] }, []],
    ["a 60-second protocol passes", { ftpAssessmentProtocol: protocol(0, 60) }, []],
    [
      "a 59-second protocol",
      { ftpAssessmentProtocol: protocol(1, 60) },
      [
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalEndTick",
          "range",
          "expected the scored interval to span at least 60 seconds",
        ),
      ],
    ],
    [
      "a protocol beyond the workout",
      { segments: segmentsOf([[100, 50, 50]]), ftpAssessmentProtocol: protocol(101, 161) },
      [
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalStartTick",
          "range",
          "expected scored interval within workout duration",
        ),
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalEndTick",
          "range",
          "expected scored interval within workout duration",
        ),
      ],
    ],
    [
      "an unknown rule",
      { ftpAssessmentProtocol: { ...protocol(0, 60), rule: "ramp_80" } },
      [
        issue(
          "$.ftpAssessmentProtocol.rule",
          "format",
          "expected one of: ramp_75_best_rolling_60s",
        ),
      ],
    ],
    [
      "field faults in declaration order, then unexpected keys",
      {
        workoutVersionId: "x",
        segments: [{ startTick: 0, durationSeconds: 0, startFtpPercent: NaN, endFtpPercent: 1 }],
        contentHash: "ABC",
        title: "t",
      },
      [
        issue("$.workoutVersionId", "format", "expected a lowercase UUIDv7 string"),
        issue("$.segments[0].durationSeconds", "range", "expected a positive integer"),
        issue("$.segments[0].startFtpPercent", "non-finite", "expected a finite number"),
        issue("$.contentHash", "format", "expected 64 lowercase hex characters"),
        issue("$.title", "unexpected-key", "unexpected key"),
      ],
    ],
    [
      "every content check at once, in order",
      {
        contentSchemaVersion: 3,
        segments: [{ startTick: 5, durationSeconds: 20, startFtpPercent: 1, endFtpPercent: 1 }],
        timedInstructions: [{ tickSeconds: 26, text: "late" }],
        ftpAssessmentProtocol: protocol(0, 60),
      },
      [
        issue("$.contentSchemaVersion", "unknown-version", "expected content schema version 1"),
        issue("$.segments[0].startTick", "range", "expected contiguous start tick 0"),
        duration,
        issue(
          "$.timedInstructions[0].tickSeconds",
          "range",
          "expected instruction tick within workout duration",
        ),
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalEndTick",
          "range",
          "expected scored interval within workout duration",
        ),
      ],
    ],
  ])("%s", (_name, patch, issues) => {
    const result = parseRideContent({ ...base(), ...patch });
    if (issues.length === 0) expect(result.ok).toBe(true);
    else expect(result).toEqual(err(issues));
  });

  it("parses into a frozen copy in wire order", () => {
    const { contentHash, ...rest } = base();
    const input = { contentHash, timedInstructions: [{ text: "go", tickSeconds: 1 }], ...rest };
    const result = parseRideContent(input);
    if (!result.ok) throw new Error("expected content");
    expect(Object.keys(result.value)).toEqual([
      "workoutVersionId",
      "contentSchemaVersion",
      "segments",
      "timedInstructions",
      "contentHash",
    ]);
    expect(Object.isFrozen(result.value.segments[0])).toBe(true);
    expect(JSON.stringify(toWireRideContent(result.value))).toBe(
      `{"workoutVersionId":"${VERSION_ID}","contentSchemaVersion":1,"segments":[{"startTick":0,"durationSeconds":60,"startFtpPercent":50,"endFtpPercent":100}],"timedInstructions":[{"tickSeconds":1,"text":"go"}],"contentHash":"${HASH}"}`,
    );
  });

  it("never throws on hostile input", () => {
    const hostile = [
      JSON.parse('{"__proto__":{"x":1},"constructor":{"prototype":{}}}'),
      { ...base(), segments: [[[[[[[[[[[]]]]]]]]]]] },
      { ...base(), segments: segmentsOf([[60, 1e308, 50]]), contentHash: "\ud800".repeat(64) },
      { ...base(), timedInstructions: [{ tickSeconds: 2 ** 60, text: "x".repeat(1_000_000) }] },
    ];
    for (const value of hostile) expect(parseRideContent(value).ok).toBe(false);
    expect(({} as Record<string, unknown>)["x"]).toBeUndefined();
  });

  it("round-trips generated contents through the wire form", () => {
    fc.assert(
      fc.property(rideContentArbitrary, (content) => {
        const wire = toWireRideContent(content);
        const parsed = parseRideContent(JSON.parse(JSON.stringify(wire)));
        expect(parsed).toEqual({ ok: true, value: content });
        if (parsed.ok)
          expect(JSON.stringify(toWireRideContent(parsed.value))).toBe(JSON.stringify(wire));
        expect(verifyContentHash(content, sha256Text).ok).toBe(true);
      }),
      { numRuns: 200 },
    );
  });
});

describe("content hash", () => {
  const plain = contentOf([[60, 50, 100]], { timedInstructions: [{ tickSeconds: 5, text: "go" }] });
  const hashOf = (content: Omit<RideContent, "contentHash">) =>
    computeContentHash(content, sha256Text);

  it("covers the execution content only", () => {
    expect(hashOf({ ...plain, workoutVersionId: "0190a1b2-c3d4-7e5f-8a6b-000000000000" })).toBe(
      plain.contentHash,
    );
    expect(hashOf({ ...plain, timedInstructions: [{ tickSeconds: 5, text: "Go" }] })).not.toBe(
      plain.contentHash,
    );
    expect(hashOf({ ...plain, timedInstructions: [] })).not.toBe(plain.contentHash);
    const { timedInstructions: _dropped, ...withoutCues } = plain;
    expect(hashOf(withoutCues)).not.toBe(hashOf({ ...withoutCues, timedInstructions: [] }));
  });

  it("is the canonical hash of exactly the executed fields", () => {
    const expected = sha256Text(
      '{"contentSchemaVersion":1,"segments":[{"durationSeconds":60,"endFtpPercent":100,"startFtpPercent":50,"startTick":0}],"timedInstructions":[{"text":"go","tickSeconds":5}]}',
    );
    expect(plain.contentHash).toBe(expected);
  });

  it("verifyContentHash refuses a hash of other content", () => {
    expect(verifyContentHash(plain, sha256Text)).toEqual({ ok: true, value: plain });
    expect(verifyContentHash({ ...plain, contentHash: HASH }, sha256Text)).toEqual(
      err([issue("$.contentHash", "ownership", "content hash does not match execution content")]),
    );
  });
});
