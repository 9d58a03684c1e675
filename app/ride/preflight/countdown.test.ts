import { describe, expect, it } from "vitest";
import { createCountdown } from "./countdown";

function clocked(at = 1000) {
  const clock = { now: at };
  return { clock, countdown: createCountdown(() => clock.now) };
}

describe("countdown", () => {
  it("starts idle at 3000 ms", () => {
    expect(clocked().countdown.state()).toEqual({
      phase: "idle",
      remainingMs: 3000,
      endsAtMs: null,
    });
  });

  it("runs down to finished and never grows back", () => {
    const { clock, countdown } = clocked();
    expect(countdown.start()).toEqual({ phase: "running", remainingMs: 3000, endsAtMs: 4000 });
    clock.now = 2500;
    expect(countdown.tick()).toEqual({ phase: "running", remainingMs: 1500, endsAtMs: 4000 });
    clock.now = 2000; // a clock read that went back
    expect(countdown.tick().remainingMs).toBe(1500);
    clock.now = 4200;
    expect(countdown.tick()).toEqual({ phase: "finished", remainingMs: 0, endsAtMs: 4000 });
    clock.now = 9000;
    expect(countdown.tick().phase).toBe("finished");
  });

  it.each([
    ["idle", () => {}],
    [
      "finished",
      (c: ReturnType<typeof clocked>) => {
        c.countdown.start();
        c.clock.now = 4000;
        c.countdown.tick();
      },
    ],
  ])("cancel leaves a %s countdown as it is", (phase, prepare) => {
    const c = clocked();
    prepare(c);
    expect(c.countdown.cancel().phase).toBe(phase);
  });

  it("cancels a running countdown; a tick then changes nothing; a new start begins at 3000", () => {
    const { clock, countdown } = clocked();
    countdown.start();
    clock.now = 2000;
    countdown.tick();
    expect(countdown.cancel()).toEqual({ phase: "cancelled", remainingMs: 2000, endsAtMs: 4000 });
    clock.now = 5000;
    expect(countdown.tick().phase).toBe("cancelled");
    expect(countdown.start()).toEqual({ phase: "running", remainingMs: 3000, endsAtMs: 8000 });
  });

  it("a tick before start does nothing", () => {
    const { countdown } = clocked();
    expect(countdown.tick()).toBe(countdown.state());
  });
});
