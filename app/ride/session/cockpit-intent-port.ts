// Where the ride screen's controls send their intents. The ride screen installs a port that
// forwards to the controller; until then, and after it leaves, the default port only keeps
// the last intent so nothing is lost without a trace.
import type { CockpitIntent } from "../cockpit";

export interface CockpitIntentPort {
  dispatch(intent: CockpitIntent): void;
}

let lastIntent: CockpitIntent | null = null;

const DEFAULT_PORT: CockpitIntentPort = Object.freeze({
  dispatch(intent: CockpitIntent) {
    lastIntent = intent;
  },
});

let current: CockpitIntentPort = DEFAULT_PORT;

export function setCockpitIntentProvider(port: CockpitIntentPort): void {
  current = port;
}

/** Only the current port may be removed, so a leaving screen cannot unplug a newer one. */
export function resetCockpitIntentProvider(port?: CockpitIntentPort): void {
  if (port === undefined || port === current) current = DEFAULT_PORT;
}

export function getCockpitIntentPort(): CockpitIntentPort {
  return current;
}

export function peekLastIntent(): CockpitIntent | null {
  return lastIntent;
}
