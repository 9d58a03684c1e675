import { describe, expect, it } from "vitest";
import { contentOf } from "../../../../domain/content/fixtures";
import { ASSESSMENT_WORKOUT, WORKOUT } from "../../preflight/testing.fixture";
import {
  mulberry32,
  parseRideScenario,
  RIDE_SCENARIO_NAMES,
  runRideScenario,
  type RideScenarioName,
} from "./ride-scenarios";

describe("parseRideScenario", () => {
  it.each<[unknown, string[] | null]>([
    [{ name: "smooth-completed", seed: 7 }, null],
    [{ name: "assessment", seed: 0xffffffff }, null],
    [{ name: "sprint", seed: 1 }, ["$.name unknown-scenario"]],
    [{ name: "hr-gaps", seed: -1 }, ["$.seed seed"]],
    [{ name: "hr-gaps", seed: 1.5 }, ["$.seed seed"]],
    [{ name: "hr-gaps" }, ["$.seed missing"]],
    [{ name: "hr-gaps", seed: 1, extra: true }, ["$.extra unexpected-key"]],
    [{ name: 3, seed: 2 ** 32 }, ["$.name type", "$.seed seed"]],
  ])("%j → %j", (value, issues) => {
    const parsed = parseRideScenario(value);
    if (issues === null) expect(parsed).toEqual({ ok: true, value });
    else
      expect(parsed.ok ? [] : parsed.issues.map((i) => `${i.path} ${i.code}`).sort()).toEqual(
        issues,
      );
  });
});

describe("mulberry32", () => {
  it("repeats for a seed, differs between seeds and stays in [0, 1)", () => {
    const take = (seed: number) => {
      const next = mulberry32(seed);
      return Array.from({ length: 1000 }, next);
    };
    expect(take(42)).toEqual(take(42));
    expect(take(42)).not.toEqual(take(43));
    for (const value of take(7)) expect(value >= 0 && value < 1).toBe(true);
  });
});

describe("runRideScenario", () => {
  const TWO_HOURS = contentOf([[7200, 60, 60]]);
  const input = (name: RideScenarioName) => ({
    content:
      name === "two-hour-completed"
        ? TWO_HOURS
        : name === "assessment"
          ? ASSESSMENT_WORKOUT
          : WORKOUT,
    ftpWatts: 200,
    startedAtWallMs: 1_700_000_000_000,
  });

  it.each<[RideScenarioName, string | undefined]>([
    ["smooth-completed", "completed"],
    ["pause-resume", "ended_early"],
    ["disconnect-reconnect", "ended_early"],
    ["hr-gaps", "completed"],
    ["ended-early", "ended_early"],
    ["two-hour-completed", "completed"],
    ["assessment", "completed"],
  ])("%s ends finalized as %s, the same for the same seed", (name, outcome) => {
    expect(RIDE_SCENARIO_NAMES).toContain(name);
    const run = runRideScenario({ name, seed: 11 }, input(name));
    expect(run.state.phase).toBe("finalized");
    expect(run.state.outcome).toBe(outcome);
    expect(runRideScenario({ name, seed: 11 }, input(name))).toEqual(run);
  });
});
