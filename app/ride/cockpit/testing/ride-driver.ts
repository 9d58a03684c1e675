// Test driver: a real engine ride fed into a cockpit store the way the ride controller feeds it.
// Each accepted engine event is applied to the store in a batch with the clock; trainer and
// heart-rate readings also go to the store as telemetry.
import {
  applyEngineEvent,
  type EngineEvent,
  type EngineState,
  type EngineTransition,
} from "../../../../domain/engine";
import type { Reading } from "../../../../domain/engine/fixtures";
import type { CockpitStore } from "../cockpit-store";

export interface RideDriver {
  readonly state: () => EngineState;
  /** Applies the event; a refusal leaves the engine and store alone and is answered. */
  readonly event: (event: EngineEvent) => EngineTransition;
  /** `seconds` seconds from `fromMs`, a reading halfway through each, as the engine fixtures ride. */
  readonly pedal: (fromMs: number, seconds: number, reading?: Reading) => void;
  /** Every effect of every accepted event so far, in order. */
  readonly effects: () => readonly EngineTransition["effects"][number][];
}

export function driveRide(store: CockpitStore, initial: EngineState): RideDriver {
  let state = initial;
  const seen: EngineTransition["effects"][number][] = [];
  store.setEngine(state);

  function event(next: EngineEvent): EngineTransition {
    const transition = applyEngineEvent(state, next);
    if (transition.rejection !== undefined) return transition;
    state = transition.state;
    seen.push(...transition.effects);
    store.batch(() => {
      store.setNow(next.monotonicMs);
      store.apply(transition);
    });
    if (next.kind === "trainerSample") {
      store.ingestTelemetry({
        connectionGeneration: next.connectionGeneration,
        receiptMonotonicMs: next.receiptMonotonicMs,
        ...(next.powerWatts !== undefined && { powerWatts: next.powerWatts }),
        ...(next.cadenceRpm !== undefined && { cadenceRpm: next.cadenceRpm }),
      });
    } else if (next.kind === "hrSample") {
      store.ingestTelemetry({
        receiptMonotonicMs: next.receiptMonotonicMs,
        heartRateBpm: next.heartRateBpm,
      });
    }
    return transition;
  }

  function pedal(
    fromMs: number,
    seconds: number,
    reading: Reading = { powerWatts: 150, cadenceRpm: 90 },
  ): void {
    const { heartRateBpm, ...trainer } = reading;
    for (let k = 0; k < seconds; k++) {
      const at = fromMs + 1000 * k + 500;
      event({ kind: "advanceTo", monotonicMs: at });
      event({
        kind: "trainerSample",
        monotonicMs: at,
        receiptMonotonicMs: at,
        connectionGeneration: state.connectionGeneration,
        ...trainer,
      });
      if (heartRateBpm !== undefined) {
        event({ kind: "hrSample", monotonicMs: at, receiptMonotonicMs: at, heartRateBpm });
      }
    }
    event({ kind: "advanceTo", monotonicMs: fromMs + 1000 * seconds });
  }

  return { state: () => state, event, pedal, effects: () => seen };
}
