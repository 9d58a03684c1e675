import { afterEach, describe, expect, it } from "vitest";
import type { CockpitIntent } from "../cockpit";
import {
  getCockpitIntentPort,
  peekLastIntent,
  resetCockpitIntentProvider,
  setCockpitIntentProvider,
  type CockpitIntentPort,
} from "./cockpit-intent-port";

function recordingPort(): CockpitIntentPort & { seen: CockpitIntent[] } {
  const seen: CockpitIntent[] = [];
  return { seen, dispatch: (intent) => void seen.push(intent) };
}

afterEach(() => resetCockpitIntentProvider());

describe("cockpit intent port", () => {
  it("the default port keeps the last intent and forwards nothing", () => {
    getCockpitIntentPort().dispatch({ kind: "manualPause" });
    getCockpitIntentPort().dispatch({ kind: "requestEnd" });
    expect(peekLastIntent()).toEqual({ kind: "requestEnd" });
  });

  it("an installed port receives intents; the default's memory is left alone", () => {
    getCockpitIntentPort().dispatch({ kind: "manualPause" });
    const screen = recordingPort();
    setCockpitIntentProvider(screen);
    getCockpitIntentPort().dispatch({ kind: "requestEnd" });
    expect(screen.seen).toEqual([{ kind: "requestEnd" }]);
    expect(peekLastIntent()).toEqual({ kind: "manualPause" });
  });

  type Choose = (
    older: CockpitIntentPort,
    newer: CockpitIntentPort,
  ) => CockpitIntentPort | undefined;
  const cases: [string, Choose, "default" | "newer"][] = [
    ["without a port", () => undefined, "default"],
    ["with the current port", (_older, newer) => newer, "default"],
    ["with a stale port", (older) => older, "newer"],
  ];
  it.each(cases)("reset %s leaves the %s port", (_name, which, expected) => {
    const older = recordingPort();
    const newer = recordingPort();
    setCockpitIntentProvider(older);
    setCockpitIntentProvider(newer);
    resetCockpitIntentProvider(which(older, newer));
    expect(getCockpitIntentPort() === newer ? "newer" : "default").toBe(expected);
    getCockpitIntentPort().dispatch({ kind: "manualPause" });
    expect(older.seen).toEqual([]);
  });
});
