// Trainer commands: the engine's trainer intents (and the controller's road grades) as FTMS
// control-point requests, written strictly one at a time on one promise chain. A command is
// wanted while nothing invalidated it and the controller's gate still lets it through; that is
// asked again at its turn and after every wait, never when it is queued, so a command queued
// while riding cancels itself if the ride has paused by then. Nothing here rejects.
import type { TrainerIntentEffect } from "../engine/engine-types";
import { leaveErg } from "../../ftms/ble-release";
import type { BleSession, ControlCommand } from "../../ftms/ble-session-types";
import {
  encodePause,
  encodeRequestControl,
  encodeRoadGrade,
  encodeSetTargetPower,
  encodeStartResume,
  encodeStop,
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  SET_TARGET_POWER_OPCODE,
  START_RESUME_OPCODE,
  STOP_PAUSE_OPCODE,
  type ControlOutcome,
} from "../../ftms/control-point";

export type TrainerCommandOutcome = "acknowledged" | "held" | "failed" | "cancelled";

/** Whether the controller still wants this intent written on this connection generation. */
export type TrainerCommandGate = (intent: TrainerIntentEffect, generation: number) => boolean;

export type TrainerOutcomeListener = (
  intent: TrainerIntentEffect,
  outcome: TrainerCommandOutcome,
  generation: number,
) => void;

export interface TrainerCommands {
  send(intent: TrainerIntentEffect, generation: number): Promise<TrainerCommandOutcome>;
  road(
    gradePercent: number,
    withStart: boolean,
    stillWanted: () => boolean,
  ): Promise<TrainerCommandOutcome>;
  /** Every queued and running command answers "cancelled" at its next check. */
  invalidate(): void;
  /** Resolves once the chain is idle. */
  drain(): Promise<void>;
}

export type TrainerCommandSession = Pick<BleSession, "capabilities" | "submitControl">;

const START_RESUME: ControlCommand = { bytes: encodeStartResume(), opcode: START_RESUME_OPCODE };
const STOP: ControlCommand = { bytes: encodeStop(), opcode: STOP_PAUSE_OPCODE };

/** The request of an intent; null when it cannot be encoded for this trainer. */
function requestOf(
  session: TrainerCommandSession,
  intent: TrainerIntentEffect,
): ControlCommand | null {
  switch (intent.intent) {
    case "request-control":
      return { bytes: encodeRequestControl(), opcode: REQUEST_CONTROL_OPCODE };
    case "start-resume":
      return START_RESUME;
    case "stop":
      return STOP;
    case "pause":
      return { bytes: encodePause(), opcode: STOP_PAUSE_OPCODE };
    case "set-target-power": {
      const range = session.capabilities()?.powerRange;
      if (!range) return null;
      const encoded = encodeSetTargetPower(intent.targetWatts, range);
      return encoded.ok ? { bytes: encoded.value, opcode: SET_TARGET_POWER_OPCODE } : null;
    }
  }
}

const succeeded = (answer: ControlOutcome, opcode: number) =>
  answer.kind === "indication" && answer.requestOpcode === opcode && answer.result === "success";

const refusedAsUnsupported = (answer: ControlOutcome) =>
  answer.kind === "indication" &&
  answer.requestOpcode === STOP_PAUSE_OPCODE &&
  answer.result === "op-not-supported";

/** An exception ends a command "failed" while it is still wanted, else "cancelled". */
function afterException(wanted: () => boolean): TrainerCommandOutcome {
  try {
    return wanted() ? "failed" : "cancelled";
  } catch {
    return "failed";
  }
}

interface InFlightTarget {
  readonly watts: number;
  readonly generation: number;
  readonly revision: number;
  readonly outcome: Promise<TrainerCommandOutcome>;
}

export function createTrainerCommands(
  session: BleSession,
  gate: TrainerCommandGate,
  onOutcome?: TrainerOutcomeListener,
): TrainerCommands {
  let revision = 0;
  let tail: Promise<unknown> = Promise.resolve();
  let inFlight: InFlightTarget | null = null;

  function enqueue(task: () => Promise<TrainerCommandOutcome>): Promise<TrainerCommandOutcome> {
    const run = tail.then(task, task);
    tail = run;
    return run;
  }

  async function write(
    intent: TrainerIntentEffect,
    wanted: () => boolean,
  ): Promise<TrainerCommandOutcome> {
    try {
      if (!wanted()) return "cancelled";
      const request = requestOf(session, intent);
      if (request === null) return "failed";
      let outOfErg = true;
      if (intent.intent === "pause" || intent.intent === "stop") {
        outOfErg = await leaveErg(session);
        if (!wanted()) return "cancelled";
      }
      let answer = await session.submitControl(request);
      if (!wanted()) return "cancelled";
      // A trainer that cannot pause is stopped instead.
      if (intent.intent === "pause" && refusedAsUnsupported(answer)) {
        answer = await session.submitControl(STOP);
        if (!wanted()) return "cancelled";
      }
      if (!succeeded(answer, request.opcode)) return "failed";
      return outOfErg ? "acknowledged" : "held";
    } catch {
      return afterException(wanted);
    }
  }

  function send(intent: TrainerIntentEffect, generation: number): Promise<TrainerCommandOutcome> {
    const sentAt = revision;
    if (
      intent.intent === "set-target-power" &&
      inFlight !== null &&
      inFlight.watts === intent.targetWatts &&
      inFlight.generation === generation &&
      inFlight.revision === sentAt
    ) {
      return inFlight.outcome;
    }
    const wanted = () => revision === sentAt && gate(intent, generation);
    const outcome = enqueue(async () => {
      const answered = await write(intent, wanted);
      try {
        onOutcome?.(intent, answered, generation);
      } catch {
        // A listener's trouble is its own.
      }
      return answered;
    });
    if (intent.intent === "set-target-power") {
      const record: InFlightTarget = {
        watts: intent.targetWatts,
        generation,
        revision: sentAt,
        outcome,
      };
      inFlight = record;
      void outcome.then(() => {
        if (inFlight === record) inFlight = null;
      });
    }
    return outcome;
  }

  function road(
    gradePercent: number,
    withStart: boolean,
    stillWanted: () => boolean,
  ): Promise<TrainerCommandOutcome> {
    const sentAt = revision;
    const wanted = () => revision === sentAt && stillWanted();
    return enqueue(async () => {
      try {
        if (!wanted()) return "cancelled";
        const bytes = encodeRoadGrade(gradePercent);
        const simulation =
          session.capabilities()?.feature?.targetSettingFeatures
            .indoorBikeSimulationParametersSupported === true;
        if (bytes === null || !simulation) return "failed";
        const steps: ControlCommand[] = [
          ...(withStart ? [START_RESUME] : []),
          { bytes, opcode: SET_INDOOR_BIKE_SIMULATION_OPCODE },
        ];
        for (const step of steps) {
          if (!wanted()) return "cancelled";
          const answer = await session.submitControl(step);
          if (!wanted()) return "cancelled";
          if (!succeeded(answer, step.opcode)) return "failed";
        }
        return "acknowledged";
      } catch {
        return afterException(wanted);
      }
    });
  }

  return {
    send,
    road,
    invalidate() {
      revision += 1;
      inFlight = null;
    },
    async drain() {
      let seen: Promise<unknown>;
      do {
        seen = tail;
        await seen;
      } while (seen !== tail);
    },
  };
}
