// The journal samples and events the FIT writer accepts, and their checks in refusal order.
import { ENGINE_JOURNAL_EVENTS, type EngineJournalEventName } from "../domain/engine/constants";
import { refuse, type FitErr } from "./fit-issues";

// The engine's journal events are the writer's: one list, named by the engine.
export const JOURNAL_EVENT_NAMES = ENGINE_JOURNAL_EVENTS;
export type JournalEventName = EngineJournalEventName;
export type RideOutcome = "completed" | "ended_early";

export interface JournalSample {
  readonly kind: "journalSample";
  readonly workoutTick: number;
  readonly activeSecondOrdinal: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
  readonly receiptMonotonicMs?: number;
  readonly targetWatts: number;
  readonly intensityPercent: number;
  readonly ergOn: boolean;
}

export type JournalEvent =
  | {
      readonly kind: "journalEvent";
      readonly event: "intensity-changed" | "intensity-lock-engaged" | "intensity-lock-released";
      readonly percent: number;
    }
  | { readonly kind: "journalEvent"; readonly event: "target-changed"; readonly watts: number }
  | { readonly kind: "journalEvent"; readonly event: "jumped"; readonly activeSeconds: number }
  | { readonly kind: "journalEvent"; readonly event: "ended"; readonly outcome: RideOutcome }
  | {
      readonly kind: "journalEvent";
      readonly event: Exclude<
        JournalEventName,
        | "intensity-changed"
        | "intensity-lock-engaged"
        | "intensity-lock-released"
        | "target-changed"
        | "jumped"
        | "ended"
      >;
    };

const SAMPLE_KEYS: ReadonlySet<string> = new Set([
  "kind",
  "workoutTick",
  "activeSecondOrdinal",
  "powerWatts",
  "cadenceRpm",
  "heartRateBpm",
  "receiptMonotonicMs",
  "targetWatts",
  "intensityPercent",
  "ergOn",
]);

type Fields = Readonly<Record<string, unknown>>;

export function isPlainObject(value: unknown): value is Fields {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

const field = (value: unknown, key: string): unknown =>
  isPlainObject(value) && Object.hasOwn(value, key) ? value[key] : undefined;

const integerIn = (value: unknown, max: number): boolean =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

const absentOr = (value: unknown, max: number): boolean =>
  value === undefined || integerIn(value, max);

/**
 * The sample's refusal, or null. With `expectedOrdinal` null the ordinal is only checked to be a
 * non-negative integer (a stored entry whose order the replay checks again).
 */
export function sampleRefusal(sample: unknown, expectedOrdinal: number | null): FitErr | null {
  if (field(sample, "kind") !== "journalSample")
    return refuse("$.sample.kind", "type", "expected 'journalSample'");
  const fields = sample as Fields;
  if (Object.keys(fields).some((key) => !SAMPLE_KEYS.has(key)))
    return refuse("$.sample", "privacy", "unexpected sample field");
  const ordinal = fields.activeSecondOrdinal;
  if (
    expectedOrdinal === null
      ? !integerIn(ordinal, Number.MAX_SAFE_INTEGER)
      : ordinal !== expectedOrdinal
  )
    return refuse(
      "$.sample.activeSecondOrdinal",
      "order",
      `expected strict ordinal ${expectedOrdinal ?? 0}`,
    );
  if (!integerIn(fields.workoutTick, 4_294_967_295))
    return refuse("$.sample.workoutTick", "range", "expected a uint32");
  if (!absentOr(fields.powerWatts, 65_534))
    return refuse("$.sample.powerWatts", "range", "expected a FIT uint16");
  if (!absentOr(fields.cadenceRpm, 254))
    return refuse("$.sample.cadenceRpm", "range", "expected a FIT uint8");
  if (!absentOr(fields.heartRateBpm, 254))
    return refuse("$.sample.heartRateBpm", "range", "expected a FIT uint8");
  const receipt = fields.receiptMonotonicMs;
  if (
    receipt !== undefined &&
    !(typeof receipt === "number" && Number.isFinite(receipt) && receipt >= 0)
  )
    return refuse("$.sample.receiptMonotonicMs", "range", "expected a non-negative finite value");
  if (!integerIn(fields.targetWatts, 65_534))
    return refuse("$.sample.targetWatts", "range", "expected a FIT uint16");
  if (!integerIn(fields.intensityPercent, 65_535))
    return refuse("$.sample.intensityPercent", "range", "expected a uint16");
  if (typeof fields.ergOn !== "boolean")
    return refuse("$.sample.ergOn", "type", "expected a boolean");
  if (!isPlainObject(sample)) return refuse("$.sample", "type", "expected a journal sample");
  return null;
}

/** The extra key each event carries, with its check and refusal. */
const EVENT_EXTRAS: Partial<
  Record<JournalEventName, { key: string; valid: (value: unknown) => boolean; refusal: FitErr }>
> = (() => {
  const percent = {
    key: "percent",
    valid: (value: unknown) => integerIn(value, 255),
    refusal: refuse("$.event.percent", "range", "expected a uint8"),
  };
  return {
    "intensity-changed": percent,
    "intensity-lock-engaged": percent,
    "intensity-lock-released": percent,
    "target-changed": {
      key: "watts",
      valid: (value) => integerIn(value, 65_534),
      refusal: refuse("$.event.watts", "range", "expected a FIT uint16"),
    },
    jumped: {
      key: "activeSeconds",
      valid: (value) => integerIn(value, 4_294_967_294),
      refusal: refuse("$.event.activeSeconds", "range", "expected a count"),
    },
    ended: {
      key: "outcome",
      valid: (value) => value === "completed" || value === "ended_early",
      refusal: refuse("$.event.outcome", "type", "expected a ride outcome"),
    },
  };
})();

const EVENT_NAMES: ReadonlySet<string> = new Set(JOURNAL_EVENT_NAMES);

export function eventRefusal(event: unknown): FitErr | null {
  const name = field(event, "event");
  if (field(event, "kind") !== "journalEvent" || typeof name !== "string" || !EVENT_NAMES.has(name))
    return refuse("$.event", "type", "expected a known journal event");
  const fields = event as Fields;
  const extra = EVENT_EXTRAS[name as JournalEventName];
  if (extra && !extra.valid(fields[extra.key])) return extra.refusal;
  const allowed = (key: string) => key === "kind" || key === "event" || key === extra?.key;
  if (Object.keys(fields).some((key) => !allowed(key)))
    return refuse("$.event", "privacy", "unexpected event field");
  return null;
}

/** A copy holding the given keys in the given order, absent values left out. */
export function copyOf<T extends object>(value: T): T {
  const copy: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) if (item !== undefined) copy[key] = item;
  return copy as T;
}
