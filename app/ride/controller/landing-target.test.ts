import { describe, expect, it } from "vitest";
import { applyEngineEvent, currentTargetWatts, type EngineState } from "../../../domain/engine";
import { advance, pedal, ridingState } from "../../../domain/engine/fixtures";
import { withFields } from "../../../domain/engine/transitions";
import { confirmationTargetWatts } from "../../../domain/ride-runtime";
import { landingTargetWatts } from "./landing-target";

const at = (
  state: EngineState,
  kind: "requestErgOff" | "requestErgOn" | "confirmErgOn",
  ms: number,
) => applyEngineEvent(state, { kind, monotonicMs: ms } as never).state;

/** On the ramp, ERG back on 900 ms into a second: the countdown ends at 65,900 ms. */
function confirmedOnRamp() {
  const rode = pedal(ridingState(), 1000, 61).state;
  const off = at(applyEngineEvent(rode, advance(62_900)).state, "requestErgOff", 62_900);
  const asked = at(off, "requestErgOn", 62_900);
  const quote = confirmationTargetWatts(asked);
  return { quote, confirmed: at(asked, "confirmErgOn", 62_900) };
}

describe("landing target", () => {
  it("is the target at the countdown's end, though the advance came after a second closed", () => {
    const { quote, confirmed } = confirmedOnRamp();
    const landed = applyEngineEvent(confirmed, advance(66_100));
    expect(landed.state.phase).toBe("riding");
    expect(currentTargetWatts(landed.state)).not.toBe(quote);
    expect(landingTargetWatts(landed, confirmed)).toBe(quote);
  });

  it("still differs from the quote when the plan really changed under it", () => {
    const { quote, confirmed } = confirmedOnRamp();
    const changed = withFields(confirmed, { intensityPercent: 110 });
    const landed = applyEngineEvent(changed, advance(66_100));
    expect(landed.state.phase).toBe("riding");
    expect(landingTargetWatts(landed, changed)).not.toBe(quote);
  });

  it("without a trainer, is the paused position's target", () => {
    const rode = pedal(ridingState({ trainerless: true }), 1000, 70).state;
    const paused = applyEngineEvent(rode, { kind: "manualPause", monotonicMs: 71_000 }).state;
    const asked = applyEngineEvent(paused, { kind: "requestResume", monotonicMs: 71_000 }).state;
    const confirmed = applyEngineEvent(asked, { kind: "confirmResume", monotonicMs: 71_000 }).state;
    const landed = applyEngineEvent(confirmed, advance(75_200));
    expect(landed.state.phase).toBe("riding");
    expect(landed.effects.some((e) => e.kind === "trainerIntent")).toBe(false);
    expect(currentTargetWatts(landed.state)).not.toBe(currentTargetWatts(paused));
    expect(landingTargetWatts(landed, confirmed)).toBe(currentTargetWatts(paused));
  });
});
