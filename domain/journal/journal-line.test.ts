import { describe, expect, it } from "vitest";
import { ENGINE_JOURNAL_EVENTS } from "../engine/constants";
import { JOURNAL_PLAIN_EVENTS, parseJournalLine, serializeJournalLine } from "./journal-line";

const SAMPLE =
  '{"seq":42,"wallMs":1767225642600,"effect":{"kind":"journalSample","workoutTick":40,"activeSecondOrdinal":40,"powerWatts":198,"cadenceRpm":88.5,"receiptMonotonicMs":812345.6,"targetWatts":200,"intensityPercent":100,"ergOn":true}}';

describe("journal lines", () => {
  it.each([
    SAMPLE,
    '{"seq":1,"wallMs":5,"effect":{"kind":"journalSample","workoutTick":0,"activeSecondOrdinal":0,"targetWatts":100,"intensityPercent":50,"ergOn":false}}',
    '{"seq":2,"wallMs":5,"effect":{"kind":"journalEvent","event":"jumped","activeSeconds":39}}',
    '{"seq":3,"wallMs":5,"effect":{"kind":"journalEvent","event":"ended","outcome":"ended_early"}}',
    '{"seq":4,"wallMs":5,"effect":{"kind":"journalEvent","event":"intensity-lock-engaged","percent":110}}',
    '{"seq":5,"wallMs":5,"effect":{"kind":"journalEvent","event":"target-changed","watts":150}}',
    '{"seq":6,"wallMs":5,"effect":{"kind":"journalEvent","event":"resumed-from-snapshot"}}',
  ])("%s parses and serialises back to the same bytes", (text) => {
    const parsed = parseJournalLine(text);
    if (!parsed.ok) throw new Error(JSON.stringify(parsed.issues));
    expect(serializeJournalLine(parsed.value)).toBe(text + "\n");
  });

  it("rebuilds keys in the journal's order whatever order they came in", () => {
    const parsed = parseJournalLine(
      '{"effect":{"ergOn":true,"intensityPercent":100,"targetWatts":200,"receiptMonotonicMs":812345.6,"cadenceRpm":88.5,"powerWatts":198,"activeSecondOrdinal":40,"workoutTick":40,"kind":"journalSample"},"wallMs":1767225642600,"seq":42}',
    );
    expect(parsed.ok && serializeJournalLine(parsed.value)).toBe(SAMPLE + "\n");
  });

  it("the plain events are the engine's journal events without a value", () => {
    expect(JOURNAL_PLAIN_EVENTS).toHaveLength(11);
    expect(ENGINE_JOURNAL_EVENTS).toEqual(expect.arrayContaining([...JOURNAL_PLAIN_EVENTS]));
  });

  const line = (effect: string, head = '"seq":1,"wallMs":5') => `{${head},"effect":${effect}}`;
  it.each([
    ["not JSON", "{seq:1", "$", "format"],
    [
      "a seq of 0",
      line('{"kind":"journalEvent","event":"paused"}', '"seq":0,"wallMs":5'),
      "$.seq",
      "range",
    ],
    [
      "a fractional seq",
      line('{"kind":"journalEvent","event":"paused"}', '"seq":1.5,"wallMs":5'),
      "$.seq",
      "type",
    ],
    [
      "a wall time as text",
      line('{"kind":"journalEvent","event":"paused"}', '"seq":1,"wallMs":"5"'),
      "$.wallMs",
      "type",
    ],
    [
      "an extra top-level key",
      line('{"kind":"journalEvent","event":"paused"}', '"seq":1,"wallMs":5,"x":1'),
      "$.x",
      "unexpected-key",
    ],
    [
      "a missing wall time",
      line('{"kind":"journalEvent","event":"paused"}', '"seq":1'),
      "$.wallMs",
      "missing",
    ],
    ["another effect kind", line('{"kind":"metricsSample"}'), "$.effect.kind", "format"],
    [
      "an unknown event",
      line('{"kind":"journalEvent","event":"exploded"}'),
      "$.effect.event",
      "unknown-status",
    ],
    [
      "a plain event with a value",
      line('{"kind":"journalEvent","event":"paused","percent":5}'),
      "$.effect.percent",
      "unexpected-key",
    ],
    [
      "a jump without its seconds",
      line('{"kind":"journalEvent","event":"jumped"}'),
      "$.effect.activeSeconds",
      "missing",
    ],
    [
      "an unknown outcome",
      line('{"kind":"journalEvent","event":"ended","outcome":"won"}'),
      "$.effect.outcome",
      "unknown-status",
    ],
    [
      "a sample with a null reading",
      line(
        '{"kind":"journalSample","workoutTick":0,"activeSecondOrdinal":0,"powerWatts":null,"targetWatts":1,"intensityPercent":1,"ergOn":true}',
      ),
      "$.effect.powerWatts",
      "type",
    ],
    [
      "a sample with a negative ordinal",
      line(
        '{"kind":"journalSample","workoutTick":0,"activeSecondOrdinal":-1,"targetWatts":1,"intensityPercent":1,"ergOn":true}',
      ),
      "$.effect.activeSecondOrdinal",
      "range",
    ],
  ])("refuses %s", (_name, text, path, code) => {
    const parsed = parseJournalLine(text);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok) expect(parsed.issues[0]).toMatchObject({ path, code });
  });

  it("refuses non-JSON text with the one issue the format names", () => {
    expect(parseJournalLine("\u00e9")).toEqual({
      ok: false,
      issues: [{ path: "$", code: "format", message: "expected one JSON journal object" }],
    });
  });
});
