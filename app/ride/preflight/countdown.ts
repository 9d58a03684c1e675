// The 3-second countdown before the first target: idle, then running, then finished when a tick
// finds it run out, or cancelled. The remaining time never grows back.
import { ENGINE_COUNTDOWN_MS } from "../../../domain/engine";

export interface CountdownState {
  readonly phase: "idle" | "running" | "finished" | "cancelled";
  readonly remainingMs: number;
  readonly endsAtMs: number | null;
}

export interface Countdown {
  state(): CountdownState;
  /** Begins again from 3000 ms, whatever the phase. */
  start(): CountdownState;
  tick(): CountdownState;
  /** Only a running countdown is cancelled. */
  cancel(): CountdownState;
}

export const IDLE_COUNTDOWN: CountdownState = Object.freeze({
  phase: "idle",
  remainingMs: ENGINE_COUNTDOWN_MS,
  endsAtMs: null,
});

/** `now` is the page's monotonic clock. */
export function createCountdown(now: () => number): Countdown {
  let current = IDLE_COUNTDOWN;
  return {
    state: () => current,
    start() {
      current = Object.freeze({
        phase: "running",
        remainingMs: ENGINE_COUNTDOWN_MS,
        endsAtMs: now() + ENGINE_COUNTDOWN_MS,
      });
      return current;
    },
    tick() {
      if (current.phase !== "running" || current.endsAtMs === null) return current;
      const remainingMs = Math.min(current.remainingMs, Math.max(0, current.endsAtMs - now()));
      current = Object.freeze({
        phase: remainingMs === 0 ? "finished" : "running",
        remainingMs,
        endsAtMs: current.endsAtMs,
      });
      return current;
    },
    cancel() {
      if (current.phase === "running") current = Object.freeze({ ...current, phase: "cancelled" });
      return current;
    },
  };
}
