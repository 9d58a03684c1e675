import { describe, expect, it } from "vitest";
import { sha256Text } from "../hashing/sha256";
import { err, issue, type Issue } from "../validation/result";
import { VERSION_ID } from "./fixtures";
import { buildGeneratedWorkout } from "./generated-workout";
import { plannedTss } from "./planned-metrics";
import { verifyContentHash } from "./ride-content";

const proposal = (patch: Record<string, unknown> = {}) => ({
  name: "  Threshold builder ",
  description: "Two blocks.\n",
  segments: [
    { durationSeconds: 600, startFtpPercent: 50, endFtpPercent: 75 },
    { durationSeconds: 1200, startFtpPercent: 95, endFtpPercent: 95 },
  ],
  timedInstructions: [
    { tickSeconds: 900, text: " Hold it " },
    { tickSeconds: 0, text: "Easy spin" },
    { tickSeconds: 900, text: "Breathe" },
  ],
  ...patch,
});
const build = (value: unknown) =>
  buildGeneratedWorkout(value, { id: VERSION_ID, sha256: sha256Text });

describe("buildGeneratedWorkout", () => {
  it("builds checked content with its hash and planned metrics at FTP 100", () => {
    const result = build(proposal());
    if (!result.ok) throw new Error(JSON.stringify(result.issues));
    const workout = result.value;
    expect(workout.id).toBe(VERSION_ID);
    expect(workout.name).toBe("Threshold builder");
    expect(workout.description).toBe("Two blocks.");
    expect(workout.durationSeconds).toBe(1800);
    expect(workout.zoneFocus).toBe(4);
    expect(workout.content.segments.map((s) => s.startTick)).toEqual([0, 600]);
    // Sorted by tick, equal ticks in their proposed order, texts trimmed.
    expect(workout.content.timedInstructions).toEqual([
      { tickSeconds: 0, text: "Easy spin" },
      { tickSeconds: 900, text: "Hold it" },
      { tickSeconds: 900, text: "Breathe" },
    ]);
    expect(workout.content.contentHash).not.toBe("0".repeat(64));
    expect(verifyContentHash(workout.content, sha256Text).ok).toBe(true);
    expect(workout.plannedTss).toBe(
      plannedTss(workout.content, { ftpWatts: 100, intensityPercent: 100 }),
    );
    expect(workout.plannedIntensityFactor).toBeCloseTo(Math.sqrt(workout.plannedTss / 50), 12);
    expect(Object.isFrozen(workout)).toBe(true);
  });

  it("leaves out an empty cue list", () => {
    const result = build(proposal({ timedInstructions: [] }));
    expect(result.ok && "timedInstructions" in result.value.content).toBe(false);
  });

  const long = (n: number) => "x".repeat(n);
  it.each<[string, Record<string, unknown>, Issue[]]>([
    ["a name of 120 characters passes", { name: long(120) }, []],
    [
      "a name of 121 characters",
      { name: long(121) },
      [issue("$.name", "range", "expected at most 120 characters")],
    ],
    [
      "a name with <",
      { name: "a<b" },
      [issue("$.name", "format", "expected plain text without links")],
    ],
    [
      "an upper-case link",
      { name: "See HTTPS://x" },
      [issue("$.name", "format", "expected plain text without links")],
    ],
    [
      "a plain http link in the description",
      { description: "http://x" },
      [issue("$.description", "format", "expected plain text without links")],
    ],
    ["a name of spaces", { name: "   " }, [issue("$.name", "format", "expected a non-empty name")]],
    [
      "a long description",
      { description: long(2001) },
      [issue("$.description", "range", "expected at most 2000 characters")],
    ],
    [
      "cue faults at each cue",
      {
        timedInstructions: [
          { tickSeconds: 1, text: " " },
          { tickSeconds: 2, text: long(161) },
        ],
      },
      [
        issue("$.timedInstructions[0].text", "format", "expected a non-empty cue"),
        issue("$.timedInstructions[1].text", "range", "expected at most 160 characters"),
      ],
    ],
    [
      "too many segments and cues, after the text faults",
      {
        name: "",
        segments: Array.from({ length: 1001 }, () => ({
          durationSeconds: 1,
          startFtpPercent: 50,
          endFtpPercent: 50,
        })),
        timedInstructions: Array.from({ length: 1001 }, () => ({ tickSeconds: 0, text: "ok" })),
      },
      [
        issue("$.name", "format", "expected a non-empty name"),
        issue("$.segments", "range", "too many segments"),
        issue("$.timedInstructions", "range", "too many cues"),
      ],
    ],
    [
      "the proposal's shape is strict",
      { extra: 1, segments: [{ durationSeconds: 1.5, startFtpPercent: 50, endFtpPercent: 50 }] },
      [
        issue("$.segments[0].durationSeconds", "type", "expected an integer"),
        issue("$.extra", "unexpected-key", "unexpected key"),
      ],
    ],
    [
      "content faults from the assembled content",
      {
        segments: [{ durationSeconds: 30, startFtpPercent: 50, endFtpPercent: 400 }],
        timedInstructions: [{ tickSeconds: 31, text: "x" }],
      },
      [issue("$.segments[0].endFtpPercent", "range", "expected ftp percent between 0 and 300")],
    ],
    [
      "content checks after the fields parse",
      {
        segments: [{ durationSeconds: 30, startFtpPercent: 50, endFtpPercent: 40 }],
        timedInstructions: [{ tickSeconds: 31, text: "x" }],
      },
      [
        issue("$.segments", "range", "expected total duration between 60 and 21600 seconds"),
        issue(
          "$.timedInstructions[0].tickSeconds",
          "range",
          "expected instruction tick within workout duration",
        ),
      ],
    ],
  ])("%s", (_name, patch, issues) => {
    const result = build(proposal(patch));
    if (issues.length === 0) expect(result.ok).toBe(true);
    else expect(result).toEqual(err(issues));
  });

  it("refuses a bad id first", () => {
    expect(buildGeneratedWorkout(null, { id: "nope", sha256: sha256Text })).toEqual(
      err([issue("$.id", "format", "expected a lowercase UUIDv7 string")]),
    );
  });
});
