import { afterEach, describe, expect, it, vi } from "vitest";
import { contentOf } from "../content/fixtures";
import type { FtpAssessmentProtocol } from "../content/ride-content";
import { classifyFtp } from "./classify-ftp";
import {
  getCurrentFtp,
  notifyCurrentFtpChanged,
  setCurrentFtpProvider,
  subscribeCurrentFtp,
} from "./current-ftp";
import {
  computeFtpSuggestion,
  computeFtpSuggestionWatts,
  ftpSuggestionRuleVersion,
  type FtpSuggestionEngineState,
  type FtpSuggestionMetrics,
} from "./ftp-suggestion";

describe("classifyFtp", () => {
  it.each([
    [250.5, null, { kind: "reject", reason: "not-integer" }],
    [NaN, null, { kind: "reject", reason: "not-integer" }],
    [49, null, { kind: "reject", reason: "below-min" }],
    [50, null, { kind: "confirm", reason: "low" }],
    [99, null, { kind: "confirm", reason: "low" }],
    [100, null, { kind: "accept" }],
    [400, null, { kind: "accept" }],
    [401, null, { kind: "confirm", reason: "high" }],
    [600, null, { kind: "confirm", reason: "high" }],
    [601, null, { kind: "reject", reason: "above-max" }],
    [260, 200, { kind: "accept" }],
    [261, 200, { kind: "confirm", reason: "big-change" }],
    [140, 200, { kind: "accept" }],
    [139, 200, { kind: "confirm", reason: "big-change" }],
    [99, 200, { kind: "confirm", reason: "low" }],
    [601, 600, { kind: "reject", reason: "above-max" }],
  ])("classifyFtp(%d, %j)", (watts, current, expected) => {
    expect(classifyFtp(watts, current)).toEqual(expected);
  });
});

const protocol = (protocolVersion: number): FtpAssessmentProtocol => ({
  protocolVersion,
  scoredIntervalStartTick: 600,
  scoredIntervalEndTick: 1200,
  rule: "ramp_75_best_rolling_60s",
});

/** Metrics whose best-window query follows the engine's rule: null when the window cannot fit. */
function metricsOf(
  activeSeconds: number,
  bestWatts: number,
): FtpSuggestionMetrics & { asked: number[][] } {
  const asked: number[][] = [];
  return {
    activeSeconds,
    asked,
    bestRollingAverageWattsWithin: (duration, from, to) => {
      asked.push([duration, from, to]);
      return duration > 0 && from >= 0 && from <= to && to <= activeSeconds && to - from >= duration
        ? bestWatts
        : null;
    },
  };
}

function stateOf(
  version: number,
  activeWorkoutSeconds: number,
  patch: Partial<FtpSuggestionEngineState> = {},
): FtpSuggestionEngineState {
  return {
    assessment: true,
    assessmentEligible: true,
    phase: "finalized",
    activeWorkoutSeconds,
    content: contentOf([[1800, 60, 120]], { ftpAssessmentProtocol: protocol(version) }),
    ...patch,
  };
}

describe("FTP suggestion", () => {
  it.each([
    [
      "a full ride, version 1",
      1,
      1800,
      1800,
      301,
      { kind: "suggestFtp", watts: 226, ruleVersion: 1 },
      [60, 600, 1200],
    ],
    [
      "a full ride, version 2",
      2,
      1800,
      1800,
      300,
      { kind: "suggestFtp", watts: 225, ruleVersion: 2 },
      [60, 600, 1200],
    ],
    ["an attempt ended early is not scored in version 1", 1, 900, 900, 300, null, [60, 600, 1200]],
    [
      "version 2 scores up to the last active second",
      2,
      900,
      900,
      300,
      { kind: "suggestFtp", watts: 225, ruleVersion: 2 },
      [60, 600, 900],
    ],
    ["version 2 with 59 scored seconds left", 2, 659, 659, 300, null, [60, 600, 659]],
    [
      "version 2 with exactly 60 scored seconds",
      2,
      660,
      660,
      300,
      { kind: "suggestFtp", watts: 225, ruleVersion: 2 },
      [60, 600, 660],
    ],
    ["a result of 0 watts", 1, 1800, 1800, 0.5, null, [60, 600, 1200]],
  ])("%s", (_name, version, active, metricSeconds, best, expected, window) => {
    const metrics = metricsOf(metricSeconds, best);
    expect(computeFtpSuggestion(stateOf(version, active), metrics)).toEqual(expected);
    expect(metrics.asked).toEqual([window]);
  });

  it.each<[string, FtpSuggestionEngineState, number]>([
    ["not an assessment", stateOf(1, 1800, { assessment: false }), 1800],
    ["eligibility lost", stateOf(1, 1800, { assessmentEligible: false }), 1800],
    ["not finalized", stateOf(1, 1800, { phase: "ending" }), 1800],
    [
      "content without a protocol",
      stateOf(1, 1800, { content: contentOf([[1800, 60, 120]]) }),
      1800,
    ],
    ["metrics not covering the active seconds", stateOf(1, 1800), 1799],
    ["a protocol version without a rule", stateOf(3, 1800), 1800],
  ])("no suggestion when %s", (_name, state, metricSeconds) => {
    const metrics = metricsOf(metricSeconds, 300);
    expect(computeFtpSuggestion(state, metrics)).toBeNull();
    expect(metrics.asked).toEqual([]);
  });

  it("rule versions by protocol version", () => {
    expect([1, 2, 3, 0].map((v) => ftpSuggestionRuleVersion(protocol(v)))).toEqual([
      1,
      2,
      null,
      null,
    ]);
    expect(computeFtpSuggestionWatts(metricsOf(1800, 300), protocol(3))).toBeNull();
  });
});

describe("current FTP", () => {
  afterEach(() => setCurrentFtpProvider(() => null));

  it("answers null until a provider is installed, then the provider's answer", () => {
    expect(getCurrentFtp()).toBeNull();
    const current = { ftpWatts: 250, recordId: "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b" };
    setCurrentFtpProvider(() => current);
    expect(getCurrentFtp()).toBe(current);
  });

  it("notifies every listener once until it unsubscribes", () => {
    const first = vi.fn();
    const second = vi.fn(() => unsubscribeFirst());
    const unsubscribeFirst = subscribeCurrentFtp(first);
    const unsubscribeSecond = subscribeCurrentFtp(second);
    notifyCurrentFtpChanged();
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
    notifyCurrentFtpChanged();
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 2]);
    unsubscribeSecond();
    notifyCurrentFtpChanged();
    expect(second.mock.calls.length).toBe(2);
  });
});
