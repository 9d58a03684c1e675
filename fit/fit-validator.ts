// Proves that a FIT file is one the activity writer could have written: only the allowed
// messages and fields, timestamps in order, a well-bracketed timer, markers in the program's
// namespace, and summaries that agree with the records. Answers exactly one issue on failure and
// never throws.
import { ok } from "../domain/validation/result";
import { roundedMean } from "./activity-messages";
import { MESG_NUM, fitIntegrityPasses, readFitMessages, type FitMessage } from "./codec";
import { refuse, type FitErr, type FitResult } from "./fit-issues";
import { isEnum } from "./fit-enums";
import { decodedTimeMs } from "./fit-time";
import { isAllowedMarkerData } from "./markers";

export interface FitValidationSummary {
  readonly recordCount: number;
  readonly totalElapsedSeconds: number;
  readonly totalTimerSeconds: number;
  readonly ftpWatts: number;
}

const ALLOWED_FIELDS: ReadonlyMap<number, ReadonlySet<string>> = new Map(
  (
    [
      [MESG_NUM.fileId, ["type", "manufacturer", "timeCreated"]],
      [MESG_NUM.zonesTarget, ["functionalThresholdPower"]],
      [
        MESG_NUM.session,
        [
          "messageIndex",
          "timestamp",
          "event",
          "eventType",
          "startTime",
          "sport",
          "subSport",
          "totalElapsedTime",
          "totalTimerTime",
          "avgHeartRate",
          "maxHeartRate",
          "avgCadence",
          "maxCadence",
          "avgPower",
          "maxPower",
          "firstLapIndex",
          "numLaps",
          "trigger",
        ],
      ],
      [
        MESG_NUM.lap,
        [
          "messageIndex",
          "timestamp",
          "event",
          "eventType",
          "startTime",
          "totalElapsedTime",
          "totalTimerTime",
          "sport",
          "lapTrigger",
        ],
      ],
      [MESG_NUM.record, ["timestamp", "power", "cadence", "heartRate"]],
      [MESG_NUM.event, ["timestamp", "event", "eventType", "data", "eventGroup"]],
      [
        MESG_NUM.activity,
        ["timestamp", "totalTimerTime", "numSessions", "type", "event", "eventType"],
      ],
    ] as const
  ).map(([mesgNum, fields]) => [mesgNum, new Set<string>([...fields, "mesgNum"])]),
);

const FORBIDDEN_FIELDS: ReadonlySet<string> = new Set([
  "serialNumber",
  "productName",
  "friendlyName",
  "globalId",
  "localId",
  "name",
  "email",
  "displayName",
  "positionLat",
  "positionLong",
  "startPositionLat",
  "startPositionLong",
  "endPositionLat",
  "endPositionLong",
  "distance",
  "totalDistance",
  "speed",
  "avgSpeed",
  "maxSpeed",
]);

const TIMED: ReadonlySet<number> = new Set([
  MESG_NUM.session,
  MESG_NUM.lap,
  MESG_NUM.record,
  MESG_NUM.event,
  MESG_NUM.activity,
]);

const near = (a: unknown, b: number): boolean =>
  typeof a === "number" && Number.isFinite(a) && Math.abs(a - b) < 0.001;

const finite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export function validateFitFile(bytes: Uint8Array): FitResult<FitValidationSummary> {
  if (!(bytes instanceof Uint8Array) || bytes.length === 0)
    return refuse("$.bytes", "type", "expected non-empty Uint8Array");
  try {
    if (!fitIntegrityPasses(bytes))
      return refuse("$.bytes", "integrity", "FIT header or CRC check failed");
    const read = readFitMessages(bytes);
    if (read.errors.length > 0)
      return refuse("$.bytes", "sdk", "Garmin FIT decoder reported errors");
    return (
      privacyIssue(read.messages) ??
      orderIssue(read.messages) ??
      markerIssue(read.messages) ??
      timerIssue(read.messages) ??
      recordOutsideTimerIssue(read.messages) ??
      summaryResult(read.messages)
    );
  } catch {
    return refuse("$.bytes", "sdk", "Garmin FIT decoder rejected the file");
  }
}

function privacyIssue(messages: readonly FitMessage[]): FitErr | null {
  for (const [i, message] of messages.entries()) {
    const allowed = ALLOWED_FIELDS.get(message.mesgNum);
    if (!allowed)
      return refuse(
        `$.messages[${i}].mesgNum`,
        "privacy",
        "message type is outside the minimized allowlist",
      );
    for (const field of Object.keys(message.fields))
      if (FORBIDDEN_FIELDS.has(field) || !allowed.has(field))
        return refuse(
          `$.messages[${i}].${field}`,
          "privacy",
          "forbidden identity, location, speed, or distance field",
        );
  }
  return null;
}

function orderIssue(messages: readonly FitMessage[]): FitErr | null {
  let previous = -Infinity;
  for (const [i, message] of messages.entries()) {
    if (!TIMED.has(message.mesgNum)) continue;
    const time = decodedTimeMs(message.fields.timestamp);
    if (time === null)
      return refuse(
        `$.messages[${i}].timestamp`,
        "consistency",
        "timed message is missing a valid timestamp",
      );
    if (time < previous)
      return refuse(`$.messages[${i}].timestamp`, "order", "message timestamps move backwards");
    previous = time;
  }
  let previousRecord = -Infinity;
  for (const [j, record] of recordsOf(messages).entries()) {
    const time = decodedTimeMs(record.fields.timestamp) as number;
    if (time <= previousRecord)
      return refuse(
        `$.records[${j}].timestamp`,
        "order",
        "record timestamps must increase strictly",
      );
    previousRecord = time;
  }
  return null;
}

const recordsOf = (messages: readonly FitMessage[]) =>
  messages.filter((message) => message.mesgNum === MESG_NUM.record);
const eventsOf = (messages: readonly FitMessage[]) =>
  messages.filter((message) => message.mesgNum === MESG_NUM.event);
const isTimer = (message: FitMessage) => isEnum(message.fields.event, 0, "timer");

function markerIssue(messages: readonly FitMessage[]): FitErr | null {
  for (const [k, event] of eventsOf(messages).entries()) {
    if (isTimer(event)) continue;
    const { event: kind, eventType, eventGroup, data } = event.fields;
    if (
      !isEnum(kind, 32, "user_marker") ||
      !isEnum(eventType, 3, "marker") ||
      eventGroup !== 1 ||
      !Number.isInteger(data)
    )
      return refuse(`$.events[${k}]`, "privacy", "unexpected non-timer event encoding");
    if (!isAllowedMarkerData(data as number))
      return refuse(`$.events[${k}].data`, "privacy", "marker is outside the Velandro namespace");
  }
  return null;
}

function timerIssue(messages: readonly FitMessage[]): FitErr | null {
  let running = false;
  let started = false;
  let terminal = false;
  const timers = eventsOf(messages).filter(isTimer);
  for (const [t, timer] of timers.entries()) {
    const { eventGroup, eventType } = timer.fields;
    if (eventGroup !== 0)
      return refuse(
        `$.timerEvents[${t}].eventGroup`,
        "consistency",
        "timer events must use event group 0",
      );
    if (isEnum(eventType, 0, "start")) {
      if (running || terminal)
        return refuse(
          `$.timerEvents[${t}]`,
          "consistency",
          "timer start is not bracketed by a stop",
        );
      running = true;
      started = true;
    } else if (isEnum(eventType, 1, "stop")) {
      if (!running || terminal)
        return refuse(`$.timerEvents[${t}]`, "consistency", "timer stop has no matching start");
      running = false;
    } else if (isEnum(eventType, 4, "stop_all")) {
      if (terminal)
        return refuse(
          `$.timerEvents[${t}]`,
          "consistency",
          "timer has more than one terminal stop",
        );
      running = false;
      terminal = true;
    } else {
      return refuse(`$.timerEvents[${t}].eventType`, "consistency", "unexpected timer event type");
    }
  }
  if (!started || !terminal)
    return refuse("$.timerEvents", "consistency", "missing timer start or terminal timer stop");
  return null;
}

function recordOutsideTimerIssue(messages: readonly FitMessage[]): FitErr | null {
  let running = false;
  let j = 0;
  for (const message of messages) {
    if (message.mesgNum === MESG_NUM.event && isTimer(message)) {
      running = isEnum(message.fields.eventType, 0, "start");
    } else if (message.mesgNum === MESG_NUM.record) {
      if (!running)
        return refuse(
          `$.records[${j}].timestamp`,
          "record-outside-timer",
          "record timestamp falls outside a running timer bracket",
        );
      j += 1;
    }
  }
  return null;
}

/** avg and max over the values as the writer computes them; null when there are none. */
function aggregates(values: readonly number[]): { avg: number; max: number } | null {
  if (values.length === 0) return null;
  let total = 0;
  let max = values[0]!;
  for (const value of values) {
    total += value;
    if (value > max) max = value;
  }
  return { avg: roundedMean(total, values.length), max };
}

function aggregatesAgree(
  session: Readonly<Record<string, unknown>>,
  avgKey: string,
  maxKey: string,
  values: readonly number[],
): boolean {
  const expected = aggregates(values);
  if (!expected) return session[avgKey] === undefined && session[maxKey] === undefined;
  return near(session[avgKey], expected.avg) && near(session[maxKey], expected.max);
}

function summaryResult(messages: readonly FitMessage[]): FitResult<FitValidationSummary> {
  const only = (mesgNum: number) => messages.filter((message) => message.mesgNum === mesgNum);
  const [fileIds, zones, laps, sessions, activities] = [
    MESG_NUM.fileId,
    MESG_NUM.zonesTarget,
    MESG_NUM.lap,
    MESG_NUM.session,
    MESG_NUM.activity,
  ].map(only);
  const records = recordsOf(messages);
  if (
    [fileIds, zones, laps, sessions, activities].some((list) => list!.length !== 1) ||
    records.length === 0
  )
    return refuse(
      "$.messages",
      "consistency",
      "expected one file_id, zones_target, lap, session, activity and at least one record",
    );
  const fileId = fileIds![0]!.fields;
  const ftp = zones![0]!.fields.functionalThresholdPower;
  const lap = laps![0]!.fields;
  const session = sessions![0]!.fields;
  const activity = activities![0]!.fields;

  if (!isEnum(fileId.type, 4, "activity") || !isEnum(fileId.manufacturer, 255, "development"))
    return refuse("$.fileId", "consistency", "unexpected file identity");
  if (!finite(ftp) || ftp <= 0)
    return refuse("$.zonesTarget", "consistency", "missing positive FTP");
  if (
    !isEnum(session.sport, 2, "cycling") ||
    !isEnum(session.subSport, 58, "virtual_activity") ||
    !isEnum(activity.type, 0, "manual")
  )
    return refuse("$.session", "consistency", "unexpected activity profile");

  const recordCount = records.length;
  const elapsed = session.totalElapsedTime;
  if (
    !near(session.totalTimerTime, recordCount) ||
    !finite(elapsed) ||
    elapsed < recordCount - 0.001
  )
    return refuse(
      "$.session",
      "consistency",
      "record count, timer time, and elapsed time disagree",
    );
  const created = decodedTimeMs(fileId.timeCreated);
  if (created === null)
    return refuse("$.fileId.timeCreated", "consistency", "expected a valid file creation time");
  for (const [prefix, summary] of [
    ["$.session", session],
    ["$.lap", lap],
  ] as const) {
    const start = decodedTimeMs(summary.startTime);
    if (start !== created)
      return refuse(
        `${prefix}.startTime`,
        "consistency",
        "start time must equal file_id time_created",
      );
    const end = decodedTimeMs(summary.timestamp) as number;
    if (!near(summary.totalElapsedTime, (end - start) / 1000))
      return refuse(
        `${prefix}.totalElapsedTime`,
        "consistency",
        "total elapsed time must equal timestamp minus start time",
      );
  }
  if (
    !near(lap.totalTimerTime, recordCount) ||
    !near(lap.totalElapsedTime, elapsed) ||
    !near(activity.totalTimerTime, recordCount) ||
    !near(session.numLaps, 1) ||
    !near(activity.numSessions, 1)
  )
    return refuse("$.summaries", "consistency", "summary totals disagree");
  const activityEnd = decodedTimeMs(activity.timestamp) as number;
  if (!near((activityEnd - created) / 1000, elapsed))
    return refuse("$.activity.timestamp", "consistency", "elapsed timestamp mismatch");

  const present = (key: string) => records.map((record) => record.fields[key]).filter(finite);
  const anyPower = records.some((record) => record.fields.power !== undefined);
  const powers = anyPower
    ? records.map((record) => (finite(record.fields.power) ? record.fields.power : 0))
    : [];
  if (!aggregatesAgree(session, "avgPower", "maxPower", powers))
    return refuse("$.session.power", "consistency", "power aggregates disagree");
  if (
    !aggregatesAgree(session, "avgCadence", "maxCadence", present("cadence")) ||
    !aggregatesAgree(session, "avgHeartRate", "maxHeartRate", present("heartRate"))
  )
    return refuse("$.session.sensors", "consistency", "optional aggregates disagree");

  return ok({
    recordCount,
    totalElapsedSeconds: elapsed,
    totalTimerSeconds: recordCount,
    ftpWatts: ftp,
  });
}
