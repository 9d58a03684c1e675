// Turns a cockpit snapshot and the workout on screen into everything the ride screen draws. Pure:
// the jump targets and the seek test are the engine's own jump plans, asked without a step.
import type { RideContent } from "../../../domain/content/ride-content";
import { workoutSteps, type WorkoutStep } from "../../../domain/content/steps";
import { ftpPercentAt, wattsForFtpPercent } from "../../../domain/content/targets";
import { ftpZoneIndex } from "../../../domain/content/zones";
import {
  currentTargetWatts,
  effectiveIntensityPercent,
  isInsideScoredInterval,
  planJump,
  workoutTickOf,
  type EngineState,
  type JumpEvent,
} from "../../../domain/engine";
import { selectCockpitControls, gateControls } from "./cockpit-controls";
import type {
  CockpitInterval,
  CockpitSeek,
  CockpitSnapshot,
  CockpitState,
  CockpitTrainer,
  CockpitView,
} from "./cockpit-types";
import { confirmationTargetWatts as quotedTargetOf } from "../../../domain/ride-runtime/confirmation-target";
import {
  HEART_RATE_FRESH_MS,
  INSTRUCTION_FRESH_SECONDS,
  LIVE_WINDOW_MS,
  ON_TARGET_TOLERANCE,
  TRANSITION_WARNING_SECONDS,
} from "./constants";

export interface CueInput {
  readonly index: number;
  readonly count: number;
  readonly targetWatts: number | null;
  readonly targetFtpPercent: number;
  readonly durationSeconds: number;
}

export interface CockpitSelectorInput {
  /** What the ride screen found for its workout. */
  readonly screen: "no-workout" | "not-found" | "ready";
  readonly content: RideContent | null;
  readonly ftpWatts: number | null;
  readonly snapshot: CockpitSnapshot;
  /** The text shown when no timed instruction applies. */
  readonly cue: (input: CueInput) => string;
}

const NO_STEPS: readonly WorkoutStep[] = Object.freeze([]);
const TERMINAL_STATES: ReadonlySet<CockpitState> = new Set([
  "no-workout",
  "not-found",
  "finalized",
  "discarded",
]);

function stateOf(input: CockpitSelectorInput, engine: EngineState | null): CockpitState {
  if (input.screen !== "ready") return input.screen;
  if (engine === null) return input.ftpWatts === null ? "no-ftp" : "not-connected";
  return engine.phase === "manual-pause" ? "paused" : engine.phase;
}

function trainerOf(engine: EngineState | null): CockpitTrainer {
  if (engine === null) return "unknown";
  if (engine.trainerless) return "none";
  if (engine.trainerConnected) return engine.controlGranted ? "connected" : "control-lost";
  return "disconnected";
}

const stepEnd = (step: WorkoutStep) => step.startTick + step.durationSeconds;
const isRamp = (step: WorkoutStep) => step.startFtpPercent !== step.endFtpPercent;

function stepIndexAt(steps: readonly WorkoutStep[], tick: number): number {
  for (let i = 0; i < steps.length; i++) {
    const step = steps[i]!;
    if (step.startTick <= tick && tick < stepEnd(step)) return i;
  }
  const last = steps.length - 1;
  return last >= 0 && tick === stepEnd(steps[last]!) ? last : -1;
}

/** Where a rider's jump would land, or null when the engine refuses it. */
function landing(engine: EngineState, event: JumpEvent): number | null {
  const plan = planJump(engine, event);
  return "rejection" in plan ? null : plan.destination;
}

function instructionOf(
  content: RideContent | null,
  steps: readonly WorkoutStep[],
  tick: number,
): { readonly tickSeconds: number; readonly text: string } | null {
  const instructions = content?.timedInstructions;
  if (instructions === undefined) return null;
  for (let i = instructions.length - 1; i >= 0; i--) {
    const instruction = instructions[i]!;
    if (instruction.tickSeconds > tick) continue;
    // A timed instruction lasts until the next step begins.
    const overtaken = steps.some(
      (step) => step.startTick > instruction.tickSeconds && tick >= step.startTick,
    );
    return overtaken ? null : instruction;
  }
  return null;
}

export function selectCockpit(input: CockpitSelectorInput): CockpitView {
  const { snapshot } = input;
  const engine = snapshot.engine;
  const content = engine?.content ?? input.content;
  const ftp = engine?.ftpWatts ?? input.ftpWatts;
  const now = snapshot.nowMonotonicMs;
  const status = snapshot.rideStatus;
  const recordingFailed = status.failure === "recording";

  const state = stateOf(input, engine);

  const tick = engine === null ? 0 : workoutTickOf(engine);
  const steps = content === null ? NO_STEPS : workoutSteps(content);
  const lastStep = steps[steps.length - 1];
  const planEnd = lastStep === undefined ? 0 : stepEnd(lastStep);
  const remainingSeconds = Math.max(0, planEnd - tick);
  const clampedTick = Math.min(tick, planEnd);

  const intensityPercent = engine === null ? 100 : effectiveIntensityPercent(engine, clampedTick);
  const targetWatts = engine === null ? null : currentTargetWatts(engine);
  const confirmationTargetWatts = engine === null ? null : quotedTargetOf(engine);
  const percentHere = content === null ? null : ftpPercentAt(content, clampedTick);
  const targetFtpPercent = percentHere === null ? null : (percentHere * intensityPercent) / 100;

  const currentIndex = stepIndexAt(steps, clampedTick);
  const currentStep = currentIndex >= 0 ? steps[currentIndex]! : null;
  let currentInterval: CockpitInterval | null = null;
  if (currentStep !== null && percentHere !== null) {
    currentInterval = Object.freeze({
      index: currentIndex + 1,
      count: steps.length,
      targetWatts: ftp === null ? null : wattsForFtpPercent(percentHere, ftp, intensityPercent),
      targetFtpPercent: (percentHere * intensityPercent) / 100,
      endsInSeconds: Math.max(0, stepEnd(currentStep) - tick),
      ramp: isRamp(currentStep),
    });
  }

  const nextStep = currentStep === null ? undefined : steps[currentIndex + 1];
  let nextInterval: CockpitView["nextInterval"] = null;
  if (nextStep !== undefined) {
    const nextIntensity =
      engine === null ? 100 : effectiveIntensityPercent(engine, nextStep.startTick);
    const nextPercent = (nextStep.startFtpPercent * nextIntensity) / 100;
    nextInterval = Object.freeze({
      targetWatts: ftp === null ? null : wattsForFtpPercent(nextPercent, ftp, 100),
      targetFtpPercent: nextPercent,
      durationSeconds: nextStep.durationSeconds,
    });
  }

  const timed = instructionOf(content, steps, tick);
  let instructionText = "";
  if (timed !== null) instructionText = timed.text;
  else if (currentStep !== null && currentInterval !== null) {
    instructionText = input.cue({
      index: currentInterval.index,
      count: currentInterval.count,
      targetWatts: currentInterval.targetWatts,
      targetFtpPercent: currentInterval.targetFtpPercent,
      durationSeconds: currentStep.durationSeconds,
    });
  }
  const began = timed?.tickSeconds ?? currentStep?.startTick ?? null;
  const instruction = Object.freeze({
    text: instructionText,
    fresh: began !== null && tick - began < INSTRUCTION_FRESH_SECONDS,
  });

  const trainer = trainerOf(engine);

  let power3s: number | null = null;
  let cadence: number | null = null;
  if (engine !== null && trainer !== "disconnected" && trainer !== "none") {
    let sum = 0;
    let count = 0;
    let newest: (typeof snapshot.ring)[number] | null = null;
    for (const entry of snapshot.ring) {
      if (entry.connectionGeneration !== engine.connectionGeneration) continue;
      if (!(entry.receiptMonotonicMs > now - LIVE_WINDOW_MS)) continue;
      sum += entry.powerWatts;
      count += 1;
      newest = entry;
    }
    if (count > 0) power3s = Math.round(sum / count);
    cadence = newest?.cadenceRpm ?? null;
  }

  const heartRate =
    engine !== null &&
    engine.hrConnected &&
    snapshot.hrReceiptMonotonicMs !== null &&
    now - snapshot.hrReceiptMonotonicMs <= HEART_RATE_FRESH_MS
      ? snapshot.hr
      : null;

  let smoothedTarget: number | null = null;
  if (targetWatts !== null) {
    const recent = snapshot.trace.slice(-2);
    const band = targetWatts * ON_TARGET_TOLERANCE;
    if (recent.every((entry) => Math.abs(entry.targetWatts - targetWatts) <= band)) {
      const sum = recent.reduce((total, entry) => total + entry.targetWatts, targetWatts);
      smoothedTarget = Math.round(sum / (recent.length + 1));
    }
  }

  const active = state === "riding" || state === "erg-off";
  const difference =
    active && power3s !== null && smoothedTarget !== null ? power3s - smoothedTarget : null;
  const targetStatus =
    difference === null || smoothedTarget === null
      ? null
      : Object.freeze({
          kind:
            Math.abs(difference) <= smoothedTarget * ON_TARGET_TOLERANCE
              ? ("on-target" as const)
              : difference > 0
                ? ("above" as const)
                : ("below" as const),
          watts: Math.abs(difference),
        });

  // Multiplying first keeps whole percents exact (33 / 60 × 100 is just over 55).
  const zone = power3s === null || ftp === null ? null : ftpZoneIndex((power3s * 100) / ftp) + 1;

  const transition =
    active &&
    currentInterval !== null &&
    currentInterval.endsInSeconds > 0 &&
    currentInterval.endsInSeconds <= TRANSITION_WARNING_SECONDS
      ? Object.freeze({
          inSeconds: currentInterval.endsInSeconds,
          deltaWatts:
            nextInterval === null ||
            nextInterval.targetWatts === null ||
            currentInterval.targetWatts === null
              ? null
              : nextInterval.targetWatts - currentInterval.targetWatts,
        })
      : null;

  const countdownSecondsLeft =
    engine === null || engine.countdownEndsAtMs === null
      ? null
      : Math.max(1, Math.ceil((engine.countdownEndsAtMs - now) / 1000));

  const accepts = (target: number) =>
    engine !== null &&
    !recordingFailed &&
    landing(engine, { kind: "seekTo", tick: target }) !== null;
  const seekable = accepts(tick === 0 ? 1 : 0);

  let seek: CockpitSeek | null = null;
  const preview = snapshot.seekPreview;
  if (engine !== null && preview !== null && accepts(preview.tick)) {
    const at = steps.findIndex(
      (step) => step.startTick <= preview.tick && preview.tick < stepEnd(step),
    );
    const step = at >= 0 ? steps[at]! : null;
    seek = Object.freeze({
      tick: preview.tick,
      back: preview.back,
      seconds: Math.abs(preview.tick - tick),
      interval:
        step === null
          ? null
          : Object.freeze({
              index: at + 1,
              count: steps.length,
              targetFtpPercent:
                (step.startFtpPercent * effectiveIntensityPercent(engine, preview.tick)) / 100,
              ramp: isRamp(step),
            }),
    });
  }

  const jumpTarget = (kind: "rewindInterval" | "skipInterval") => {
    return engine === null ? null : landing(engine, { kind });
  };

  const trace = Object.freeze(
    snapshot.trace.map((entry) =>
      entry.powerWatts === null || !(entry.targetWatts > 0)
        ? null
        : (entry.powerWatts - entry.targetWatts) / entry.targetWatts,
    ),
  );

  const controls = gateControls(
    selectCockpitControls({
      state,
      intensity: engine?.intensityPercent ?? 100,
      pending: engine?.pendingConfirmation ?? null,
      trainer,
      countdownRunning: engine !== null && engine.countdownEndsAtMs !== null,
      assessmentLocked: engine !== null && isInsideScoredInterval(engine),
      activeWorkoutSeconds: engine?.activeWorkoutSeconds ?? 0,
      confirmationTarget: confirmationTargetWatts,
      jumps: { back: jumpTarget("rewindInterval"), forward: jumpTarget("skipInterval") },
      recordingFailed,
      seekTick: seek?.tick ?? null,
    }),
    { busy: status.busy, recordingFailed },
  );

  const metrics = snapshot.metrics;
  const secondary =
    metrics === null
      ? null
      : Object.freeze({
          np: metrics.normalizedPowerWatts,
          intensityFactor: ftp === null ? null : metrics.intensityFactor(ftp),
          tss: ftp === null ? null : metrics.tss(ftp),
          kilojoules: metrics.averagePowerWatts === null ? null : metrics.kilojoules,
        });

  return Object.freeze({
    state,
    terminal: TERMINAL_STATES.has(state),
    countdownSecondsLeft,
    targetWatts,
    confirmationTargetWatts,
    intensityPercent,
    rideStatus: status,
    targetFtpPercent,
    power3s,
    cadence,
    heartRate,
    elapsedSeconds: tick,
    remainingSeconds,
    currentInterval,
    nextInterval,
    instruction,
    transition,
    zone,
    targetStatus,
    trace,
    heartRateConnected: engine !== null && engine.hrConnected,
    seekable,
    seek,
    trainer,
    controls,
    secondary,
  });
}
