// RIDE JOURNAL LINE FORMAT. A journal is a UTF-8 text file of lines, each the compact JSON text of
// one object followed by "\n", with no spaces anywhere:
//
//   {"seq":N,"wallMs":W,"effect":{...}}
//
//   seq      1, 2, 3 ... without gaps; a line out of step ends the valid journal
//   wallMs   whole milliseconds since the epoch, derived from the ride's monotonic clock
//   effect   a "journalSample" or a "journalEvent" effect of the engine, its keys in engine order:
//            sample  kind, workoutTick, activeSecondOrdinal, powerWatts?, cadenceRpm?,
//                    heartRateBpm?, receiptMonotonicMs?, targetWatts, intensityPercent, ergOn
//            event   kind, event, then percent | watts | activeSeconds | outcome for the six
//                    events that carry a value; nothing more for the plain ones
//
// An optional reading is absent, never null. The parser rebuilds every line in this key order, so
// a parsed line serialises back to the same bytes the writer produced; resume depends on that.
import type {
  JournalEventEffect,
  JournalSampleEffect,
  PlainJournalEventName,
} from "../engine/engine-types";
import { RIDE_OUTCOMES } from "../records/value-lists";
import {
  boolean,
  literalUnion,
  nonNegativeInteger,
  number,
  objectOf,
  optionalOf,
  positiveInteger,
  type Parser,
} from "../validation/parsers";
import { err, issue, ok, type ValidationResult } from "../validation/result";

export interface JournalLine {
  readonly seq: number;
  readonly wallMs: number;
  readonly effect: JournalSampleEffect | JournalEventEffect;
}

export const JOURNAL_PLAIN_EVENTS: readonly PlainJournalEventName[] = Object.freeze([
  "ride-started",
  "countdown-finished",
  "paused",
  "resumed",
  "erg-off",
  "erg-on",
  "control-lost",
  "control-regained",
  "reconnect-started",
  "discarded",
  "resumed-from-snapshot",
]);

export const JOURNAL_SAMPLE_NUMERIC_FIELDS = Object.freeze([
  "workoutTick",
  "activeSecondOrdinal",
  "targetWatts",
  "intensityPercent",
  "receiptMonotonicMs",
  "powerWatts",
  "cadenceRpm",
  "heartRateBpm",
] as const);

const PERCENT_EVENTS = ["intensity-changed", "intensity-lock-engaged", "intensity-lock-released"];

/** The effect with its keys in the journal's order; fields outside the format are dropped. */
export function canonicalJournalEffect(
  effect: JournalSampleEffect | JournalEventEffect,
): JournalSampleEffect | JournalEventEffect {
  if (effect.kind === "journalSample") {
    return {
      kind: "journalSample",
      workoutTick: effect.workoutTick,
      activeSecondOrdinal: effect.activeSecondOrdinal,
      ...(effect.powerWatts !== undefined && { powerWatts: effect.powerWatts }),
      ...(effect.cadenceRpm !== undefined && { cadenceRpm: effect.cadenceRpm }),
      ...(effect.heartRateBpm !== undefined && { heartRateBpm: effect.heartRateBpm }),
      ...(effect.receiptMonotonicMs !== undefined && {
        receiptMonotonicMs: effect.receiptMonotonicMs,
      }),
      targetWatts: effect.targetWatts,
      intensityPercent: effect.intensityPercent,
      ergOn: effect.ergOn,
    };
  }
  if ("percent" in effect)
    return { kind: "journalEvent", event: effect.event, percent: effect.percent };
  if ("watts" in effect) return { kind: "journalEvent", event: effect.event, watts: effect.watts };
  if ("activeSeconds" in effect) {
    return { kind: "journalEvent", event: effect.event, activeSeconds: effect.activeSeconds };
  }
  if ("outcome" in effect)
    return { kind: "journalEvent", event: effect.event, outcome: effect.outcome };
  return { kind: "journalEvent", event: effect.event };
}

export function serializeJournalLine(line: JournalLine): string {
  return (
    JSON.stringify({
      seq: line.seq,
      wallMs: line.wallMs,
      effect: canonicalJournalEffect(line.effect),
    }) + "\n"
  );
}

const sampleParser = objectOf({
  kind: literalUnion(["journalSample"], "format"),
  workoutTick: nonNegativeInteger,
  activeSecondOrdinal: nonNegativeInteger,
  powerWatts: optionalOf(number),
  cadenceRpm: optionalOf(number),
  heartRateBpm: optionalOf(number),
  receiptMonotonicMs: optionalOf(number),
  targetWatts: number,
  intensityPercent: number,
  ergOn: boolean,
});

const outcomeParser = literalUnion(RIDE_OUTCOMES, "unknown-status");

/** The strict fields of an event beyond kind and event, by event name. */
function eventPayloadParser(event: string): Record<string, Parser<unknown>> | null {
  if (PERCENT_EVENTS.includes(event)) return { percent: number };
  if (event === "target-changed") return { watts: number };
  if (event === "jumped") return { activeSeconds: nonNegativeInteger };
  if (event === "ended") return { outcome: outcomeParser };
  if ((JOURNAL_PLAIN_EVENTS as readonly string[]).includes(event)) return {};
  return null;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const effectParser: Parser<JournalSampleEffect | JournalEventEffect> = (value, path) => {
  if (!isRecord(value)) return err([issue(path, "type", "expected an object")]);
  if (value.kind === "journalSample") {
    const parsed = sampleParser(value, path);
    return parsed.ok ? ok(canonicalJournalEffect(parsed.value as JournalSampleEffect)) : parsed;
  }
  if (value.kind !== "journalEvent") {
    if (!Object.prototype.hasOwnProperty.call(value, "kind")) {
      return err([issue(path + ".kind", "missing", "required value is missing")]);
    }
    return err([issue(path + ".kind", "format", "expected journalSample or journalEvent")]);
  }
  const name = value.event;
  if (typeof name !== "string") {
    return Object.prototype.hasOwnProperty.call(value, "event")
      ? err([issue(path + ".event", "type", "expected a string")])
      : err([issue(path + ".event", "missing", "required value is missing")]);
  }
  const payload = eventPayloadParser(name);
  if (payload === null) {
    return err([issue(path + ".event", "unknown-status", "unknown journal event")]);
  }
  const parsed = objectOf({
    kind: literalUnion(["journalEvent"], "format"),
    event: literalUnion([name], "unknown-status"),
    ...payload,
  })(value, path);
  return parsed.ok ? ok(canonicalJournalEffect(parsed.value as JournalEventEffect)) : parsed;
};

const lineParser = objectOf({ seq: positiveInteger, wallMs: number, effect: effectParser });

/** One journal line without its newline; never throws. */
export function parseJournalLine(text: string): ValidationResult<JournalLine> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return err([issue("$", "format", "expected one JSON journal object")]);
  }
  const parsed = lineParser(value, "$");
  if (!parsed.ok) return parsed;
  return ok({ seq: parsed.value.seq, wallMs: parsed.value.wallMs, effect: parsed.value.effect });
}
