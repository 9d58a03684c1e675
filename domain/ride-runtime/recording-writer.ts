// The recording writer: each engine transition as ride-journal writes, in transition order on
// one promise chain. Every journal effect is stamped with the wall time of the moment it
// describes (a sample, the end of its second), effects of one millisecond go in one append, and
// checkpoints are requested on the rules below. The first trouble ends recording for the ride.
import type { EngineEffect, EngineState, EngineTransition } from "../engine/engine-types";
import type { RideJournal } from "../journal/ride-journal";

export const CHECKPOINT_REQUEST_INTERVAL_MS = 10_000;
export const RECORDING_STALLED = "Recording stalled.";
export const RECORDING_CHECKPOINT_FAILED = "Recording checkpoint failed.";

export interface RideRecordingWriter {
  /** `wallMs` is the wall time of the new state's `lastMonotonicMs`. */
  record(
    transition: EngineTransition,
    wallMs: number,
    force: boolean,
    previous: EngineState | null,
  ): void;
  /** Waits for the chain; true while nothing has failed. */
  flush(): Promise<boolean>;
  failed(): boolean;
}

export interface StampedGroup {
  readonly wallMs: number;
  readonly effects: readonly EngineEffect[];
}

const isJournalEffect = (effect: EngineEffect) =>
  effect.kind === "journalSample" || effect.kind === "journalEvent";

/**
 * The journal effects of a transition in groups of equal wall stamps. A sample's stamp is the end
 * of its second on the previous state's grid (anchor, or countdown end, + 1000 - the fraction
 * already ridden), one second further for each; an event carries the stamp of the sample before
 * it, or before any sample the previous state's countdown end (else its last time).
 */
export function stampJournalEffects(
  effects: readonly EngineEffect[],
  state: EngineState,
  wallMs: number,
  previous: EngineState | null,
): StampedGroup[] {
  const journal = effects.filter(isJournalEffect);
  if (journal.length === 0) return [];
  const toWall = (monotonicMs: number) => wallMs - state.lastMonotonicMs + monotonicMs;
  let secondEnd: number | null = null;
  if (previous !== null) {
    const base = previous.activeTimeAnchorMs ?? previous.countdownEndsAtMs;
    if (base !== null) secondEnd = base + 1000 - previous.activeMsIntoSecond;
  }
  const hasSample = journal.some((effect) => effect.kind === "journalSample");
  let stamp =
    hasSample && previous !== null
      ? toWall(previous.countdownEndsAtMs ?? previous.lastMonotonicMs)
      : wallMs;
  const groups: { wallMs: number; effects: EngineEffect[] }[] = [];
  for (const effect of journal) {
    if (effect.kind === "journalSample" && secondEnd !== null) {
      stamp = toWall(secondEnd);
      secondEnd += 1000;
    }
    const rounded = Math.round(stamp);
    const last = groups[groups.length - 1];
    if (last !== undefined && last.wallMs === rounded) last.effects.push(effect);
    else groups.push({ wallMs: rounded, effects: [effect] });
  }
  return groups;
}

const isTerminal = (state: EngineState) =>
  state.phase === "finalized" || state.phase === "discarded";

export function createRideRecordingWriter(
  journal: Pick<RideJournal, "record" | "checkpoint">,
  onFailed: (error: Error) => void,
): RideRecordingWriter {
  let tail: Promise<void> = Promise.resolve();
  let failed = false;
  let lastRequestMs = 0;

  function enqueue(task: () => Promise<void>): void {
    tail = tail.then(async () => {
      if (failed) return;
      try {
        await task();
      } catch (error) {
        failed = true;
        try {
          onFailed(error instanceof Error ? error : new Error(String(error)));
        } catch {
          // The writer has failed either way.
        }
      }
    });
  }

  return {
    record(transition, wallMs, force, previous) {
      const { state } = transition;
      const groups = stampJournalEffects(transition.effects, state, wallMs, previous);
      if (groups.length > 0) {
        enqueue(async () => {
          for (const group of groups) {
            const ack = await journal.record(group.effects, group.wallMs);
            if (ack.stalled !== null) throw new Error(RECORDING_STALLED);
          }
        });
      }
      const eligibilityChanged =
        previous !== null && previous.assessmentEligible !== state.assessmentEligible;
      if (
        !isTerminal(state) &&
        (force ||
          eligibilityChanged ||
          state.lastMonotonicMs - lastRequestMs >= CHECKPOINT_REQUEST_INTERVAL_MS)
      ) {
        lastRequestMs = state.lastMonotonicMs;
        enqueue(async () => {
          const written = await journal.checkpoint(state, wallMs, { force: eligibilityChanged });
          if (!written.ok) throw new Error(RECORDING_CHECKPOINT_FAILED);
        });
      }
    },
    async flush() {
      let seen: Promise<void>;
      do {
        seen = tail;
        await seen;
      } while (seen !== tail);
      return !failed;
    },
    failed: () => failed,
  };
}
