// The messages of a ride's activity file, in file order, from the writer's entries.
//
// Layout: file_id, zones_target, then per entry a record (sample) or timer/marker events, then
// lap, session and activity. Timer events bracket the records: countdown-finished and resumed
// start the timer when stopped; paused, reconnect-started and control-lost stop it when running;
// ended writes the one stop_all whether or not it ran. Every timestamp is the start second plus a
// whole number of seconds; enum values are numbers.
import { MESG_NUM, type FitMessage } from "./codec";
import { markerCode, markerData } from "./markers";
import type { WriterEntry } from "./writer-entries";

const EVENT = { timer: 0, session: 8, lap: 9, activity: 26, userMarker: 32 } as const;
const EVENT_TYPE = { start: 0, stop: 1, marker: 3, stopAll: 4 } as const;
const TIMER_GROUP = 0;
const MARKER_GROUP = 1;
const FILE_ACTIVITY = 4;
const MANUFACTURER_DEVELOPMENT = 255;
const SPORT_CYCLING = 2;
const SUB_SPORT_VIRTUAL_ACTIVITY = 58;
const LAP_TRIGGER_SESSION_END = 7;
const SESSION_TRIGGER_ACTIVITY_END = 0;
const ACTIVITY_MANUAL = 0;

export interface ActivityInput {
  /** date_time of the ride's start. */
  readonly startSecond: number;
  readonly ftpWatts: number;
  readonly entries: readonly WriterEntry[];
  readonly lastElapsedOrdinal: number;
}

/** Mean rounded to the nearest integer, halves upward. */
export function roundedMean(total: number, count: number): number {
  return Math.floor(total / count + 0.5);
}

class Aggregate {
  count = 0;
  total = 0;
  max = -1;
  add(value: number): void {
    this.count += 1;
    this.total += value;
    if (value > this.max) this.max = value;
  }
}

function timerEvent(timestamp: number, eventType: number): FitMessage {
  return {
    mesgNum: MESG_NUM.event,
    fields: { timestamp, event: EVENT.timer, eventType, eventGroup: TIMER_GROUP },
  };
}

export function activityMessages(input: ActivityInput): FitMessage[] {
  const start = input.startSecond;
  const messages: FitMessage[] = [
    {
      mesgNum: MESG_NUM.fileId,
      fields: { type: FILE_ACTIVITY, manufacturer: MANUFACTURER_DEVELOPMENT, timeCreated: start },
    },
    { mesgNum: MESG_NUM.zonesTarget, fields: { functionalThresholdPower: input.ftpWatts } },
  ];
  const power = new Aggregate();
  const cadence = new Aggregate();
  const heartRate = new Aggregate();
  let samples = 0;
  let anyPower = false;
  let running = false;

  for (const entry of input.entries) {
    const timestamp = start + entry.elapsedSecondOrdinal;
    if (entry.kind === "sample") {
      const { powerWatts, cadenceRpm, heartRateBpm } = entry.value;
      const fields: Record<string, number> = { timestamp };
      if (powerWatts !== undefined) fields.power = powerWatts;
      if (cadenceRpm !== undefined) fields.cadence = cadenceRpm;
      if (heartRateBpm !== undefined) fields.heartRate = heartRateBpm;
      messages.push({ mesgNum: MESG_NUM.record, fields });
      samples += 1;
      if (powerWatts !== undefined) anyPower = true;
      power.add(powerWatts ?? 0);
      if (cadenceRpm !== undefined) cadence.add(cadenceRpm);
      if (heartRateBpm !== undefined) heartRate.add(heartRateBpm);
      continue;
    }
    const event = entry.value;
    switch (event.event) {
      case "countdown-finished":
      case "resumed":
        if (!running) messages.push(timerEvent(timestamp, EVENT_TYPE.start));
        running = true;
        continue;
      case "paused":
      case "reconnect-started":
      case "control-lost":
        if (running) messages.push(timerEvent(timestamp, EVENT_TYPE.stop));
        running = false;
        break;
      case "ended":
        messages.push(timerEvent(timestamp, EVENT_TYPE.stopAll));
        running = false;
        break;
      default:
        break;
    }
    const code = markerCode(event.event, "percent" in event ? event.percent : undefined);
    if (code !== null)
      messages.push({
        mesgNum: MESG_NUM.event,
        fields: {
          timestamp,
          event: EVENT.userMarker,
          eventType: EVENT_TYPE.marker,
          data: markerData(code),
          eventGroup: MARKER_GROUP,
        },
      });
  }

  const end = start + input.lastElapsedOrdinal;
  const elapsed = input.lastElapsedOrdinal;
  messages.push({
    mesgNum: MESG_NUM.lap,
    fields: {
      messageIndex: 0,
      timestamp: end,
      event: EVENT.lap,
      eventType: EVENT_TYPE.stop,
      startTime: start,
      totalElapsedTime: elapsed,
      totalTimerTime: samples,
      sport: SPORT_CYCLING,
      lapTrigger: LAP_TRIGGER_SESSION_END,
    },
  });
  const session: Record<string, number> = {
    messageIndex: 0,
    timestamp: end,
    event: EVENT.session,
    eventType: EVENT_TYPE.stop,
    startTime: start,
    sport: SPORT_CYCLING,
    subSport: SUB_SPORT_VIRTUAL_ACTIVITY,
    totalElapsedTime: elapsed,
    totalTimerTime: samples,
    firstLapIndex: 0,
    numLaps: 1,
    trigger: SESSION_TRIGGER_ACTIVITY_END,
  };
  if (anyPower) {
    session.avgPower = roundedMean(power.total, power.count);
    session.maxPower = power.max;
  }
  if (cadence.count > 0) {
    session.avgCadence = roundedMean(cadence.total, cadence.count);
    session.maxCadence = cadence.max;
  }
  if (heartRate.count > 0) {
    session.avgHeartRate = roundedMean(heartRate.total, heartRate.count);
    session.maxHeartRate = heartRate.max;
  }
  messages.push({ mesgNum: MESG_NUM.session, fields: session });
  messages.push({
    mesgNum: MESG_NUM.activity,
    fields: {
      timestamp: end,
      totalTimerTime: samples,
      numSessions: 1,
      type: ACTIVITY_MANUAL,
      event: EVENT.activity,
      eventType: EVENT_TYPE.stop,
    },
  });
  return messages;
}
