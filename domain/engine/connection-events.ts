// Trainer and heart-rate connection events. The engine follows one trainer connection generation:
// older generations are stale, a newer one replaces the followed one without control, and a live
// ride that meets a new generation, loses control or loses the trainer pauses into reconnecting.
import type { EngineState, EngineTransition } from "./engine-types";
import { isNonNegativeInteger } from "./event-fields";
import { enterReconnecting, isLive } from "./shared-rules";
import { accepted, journal, NO_EFFECTS, rejected, withFields } from "./transitions";

const BAD_GENERATION = "generation must be a non-negative integer";
const LOST_AND_RECONNECTING = Object.freeze([
  journal("control-lost"),
  journal("reconnect-started"),
]);

export function trainerConnected(state: EngineState, generation: unknown): EngineTransition {
  if (!isNonNegativeInteger(generation)) return rejected(state, "out-of-range", BAD_GENERATION);
  if (generation < state.connectionGeneration) {
    return rejected(state, "stale-generation", "connection generation is stale");
  }
  if (generation === state.connectionGeneration) {
    if (state.trainerConnected) return rejected(state, "duplicate", "trainer is already connected");
    return accepted(withFields(state, { trainerConnected: true }), NO_EFFECTS);
  }
  const newConnection = {
    connectionGeneration: generation,
    trainerConnected: true,
    controlGranted: false,
  };
  if (isLive(state)) return enterReconnecting(state, newConnection, [...LOST_AND_RECONNECTING]);
  return accepted(
    withFields(state, { ...newConnection, pendingConfirmation: null, countdownEndsAtMs: null }),
    NO_EFFECTS,
  );
}

export function trainerControlGranted(state: EngineState, generation: unknown): EngineTransition {
  if (!isNonNegativeInteger(generation)) return rejected(state, "out-of-range", BAD_GENERATION);
  if (generation !== state.connectionGeneration || !state.trainerConnected) {
    return rejected(state, "stale-generation", "control grant does not match the live connection");
  }
  if (state.controlGranted) return rejected(state, "duplicate", "control is already granted");
  return accepted(
    withFields(state, { controlGranted: true }),
    state.phase === "reconnecting" ? [journal("control-regained")] : NO_EFFECTS,
  );
}

export function trainerControlLost(state: EngineState, generation: unknown): EngineTransition {
  if (!isNonNegativeInteger(generation)) return rejected(state, "out-of-range", BAD_GENERATION);
  if (generation !== state.connectionGeneration || !state.trainerConnected) {
    return rejected(state, "stale-generation", "control loss does not match the live connection");
  }
  if (!state.controlGranted)
    return rejected(state, "duplicate", "control is not currently granted");
  if (isLive(state)) {
    return enterReconnecting(state, { controlGranted: false }, [...LOST_AND_RECONNECTING]);
  }
  return accepted(
    withFields(state, {
      controlGranted: false,
      pendingConfirmation: null,
      countdownEndsAtMs: null,
    }),
    [journal("control-lost")],
  );
}

export function trainerLost(state: EngineState, generation: unknown): EngineTransition {
  if (!isNonNegativeInteger(generation)) return rejected(state, "out-of-range", BAD_GENERATION);
  if (generation !== state.connectionGeneration) {
    return rejected(state, "stale-generation", "generation does not match the live connection");
  }
  if (!state.trainerConnected)
    return rejected(state, "duplicate", "trainer is already disconnected");
  const gone: Partial<EngineState> = {
    trainerConnected: false,
    controlGranted: false,
    pendingTrainerSamples: Object.freeze([]),
    lastTrainerEvidenceMs: null,
  };
  if (isLive(state)) return enterReconnecting(state, gone, [...LOST_AND_RECONNECTING]);
  // Emitted even when control was never granted: the link itself is gone.
  return accepted(
    withFields(state, { ...gone, pendingConfirmation: null, countdownEndsAtMs: null }),
    [journal("control-lost")],
  );
}

export function hrConnected(state: EngineState): EngineTransition {
  if (state.hrConnected)
    return rejected(state, "duplicate", "heart rate monitor is already connected");
  return accepted(withFields(state, { hrConnected: true }), NO_EFFECTS);
}

export function hrLost(state: EngineState): EngineTransition {
  if (!state.hrConnected) {
    return rejected(state, "duplicate", "heart rate monitor is already disconnected");
  }
  return accepted(
    withFields(state, { hrConnected: false, pendingHrSamples: Object.freeze([]) }),
    NO_EFFECTS,
  );
}
