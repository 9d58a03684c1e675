// Handing the trainer back: out of ERG mode, then stopped, with every release tracked so the
// ride can wait for them before it closes the session.
import type { BleSession } from "./ble-session-types";
import {
  encodeFlatRoadSimulation,
  encodeRequestControl,
  encodeStop,
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  STOP_PAUSE_OPCODE,
  type ControlOutcome,
} from "./control-point";

const pending = new WeakMap<BleSession, Set<Promise<unknown>>>();

export function trackRelease<T>(session: BleSession, promise: Promise<T>): Promise<T> {
  let set = pending.get(session);
  if (!set) pending.set(session, (set = new Set()));
  const tracked = set;
  tracked.add(promise);
  const forget = () => void tracked.delete(promise);
  promise.then(forget, forget);
  return promise;
}

/** Waits until every tracked release has settled, failures included. */
export async function settleReleases(session: BleSession): Promise<void> {
  const set = pending.get(session);
  while (set && set.size > 0) await Promise.allSettled([...set]);
}

const isIndication = (o: ControlOutcome, result?: string) =>
  o.kind === "indication" && (result === undefined || o.result === result);

export async function leaveErg(session: BleSession): Promise<boolean> {
  const feature = session.capabilities()?.feature;
  if (feature?.targetSettingFeatures.indoorBikeSimulationParametersSupported !== true) return true;
  const flatRoad = () =>
    session.submitControl({
      bytes: encodeFlatRoadSimulation(),
      opcode: SET_INDOOR_BIKE_SIMULATION_OPCODE,
    });
  try {
    let outcome = await flatRoad();
    if (isIndication(outcome, "control-not-permitted")) outcome = await flatRoad();
    return isIndication(outcome) && !isIndication(outcome, "control-not-permitted");
  } catch {
    return false;
  }
}

const stop = (session: BleSession) =>
  session.submitControl({ bytes: encodeStop(), opcode: STOP_PAUSE_OPCODE });

/** Out of ERG, then Stop; answers the Stop outcome. */
export function releaseControl(session: BleSession): Promise<ControlOutcome> {
  return trackRelease(
    session,
    (async () => {
      await leaveErg(session);
      return stop(session);
    })(),
  );
}

/** Takes control, leaves ERG and stops; true only when all three succeeded. */
export function releaseTrainer(session: BleSession): Promise<boolean> {
  return trackRelease(
    session,
    (async () => {
      try {
        const control = await session.submitControl({
          bytes: encodeRequestControl(),
          opcode: REQUEST_CONTROL_OPCODE,
        });
        const outOfErg = await leaveErg(session);
        const stopped = await stop(session);
        return isIndication(control, "success") && outOfErg && isIndication(stopped, "success");
      } catch {
        return false;
      }
    })(),
  );
}
