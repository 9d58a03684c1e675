// The FTP suggested after an eligible assessment ride: 75 % of the best 60-second average power
// inside the scored interval.
import type { FtpAssessmentProtocol, RideContent } from "../content/ride-content";

export const FTP_SUGGESTION_FACTOR = 0.75;
export const FTP_SUGGESTION_WINDOW_SECONDS = 60;

export interface FtpSuggestion {
  readonly kind: "suggestFtp";
  readonly watts: number;
  readonly ruleVersion: number;
}

/** What the suggestion reads of the training engine's state. */
export interface FtpSuggestionEngineState {
  readonly assessment: boolean;
  readonly assessmentEligible: boolean;
  readonly phase: string;
  readonly activeWorkoutSeconds: number;
  readonly content: Pick<RideContent, "ftpAssessmentProtocol">;
}

/** What the suggestion reads of the ride's metrics snapshot. */
export interface FtpSuggestionMetrics {
  readonly activeSeconds: number;
  readonly bestRollingAverageWattsWithin: (
    durationSeconds: number,
    fromSecond: number,
    toSecond: number,
  ) => number | null;
}

interface AssessmentRule {
  readonly ruleVersion: number;
  /** Whether an attempt that ended early is scored up to its last active second. */
  readonly scoresEndedAttempt: boolean;
}

const RULES_BY_PROTOCOL_VERSION: ReadonlyMap<number, AssessmentRule> = new Map([
  [1, { ruleVersion: 1, scoresEndedAttempt: false }],
  [2, { ruleVersion: 2, scoresEndedAttempt: true }],
]);

function ruleOf(protocol: FtpAssessmentProtocol): AssessmentRule | null {
  return RULES_BY_PROTOCOL_VERSION.get(protocol.protocolVersion) ?? null;
}

export function ftpSuggestionRuleVersion(protocol: FtpAssessmentProtocol): number | null {
  return ruleOf(protocol)?.ruleVersion ?? null;
}

export function computeFtpSuggestionWatts(
  metrics: FtpSuggestionMetrics,
  protocol: FtpAssessmentProtocol,
): number | null {
  const rule = ruleOf(protocol);
  if (rule === null) return null;
  const windowEnd = rule.scoresEndedAttempt
    ? Math.min(protocol.scoredIntervalEndTick, metrics.activeSeconds)
    : protocol.scoredIntervalEndTick;
  const best = metrics.bestRollingAverageWattsWithin(
    FTP_SUGGESTION_WINDOW_SECONDS,
    protocol.scoredIntervalStartTick,
    windowEnd,
  );
  if (best === null) return null;
  const watts = Math.round(FTP_SUGGESTION_FACTOR * best);
  return watts > 0 ? watts : null;
}

export function computeFtpSuggestion(
  state: FtpSuggestionEngineState,
  metrics: FtpSuggestionMetrics,
): FtpSuggestion | null {
  const protocol = state.content.ftpAssessmentProtocol;
  if (
    !state.assessment ||
    protocol === undefined ||
    state.phase !== "finalized" ||
    !state.assessmentEligible ||
    metrics.activeSeconds !== state.activeWorkoutSeconds
  ) {
    return null;
  }
  const ruleVersion = ftpSuggestionRuleVersion(protocol);
  if (ruleVersion === null) return null;
  const watts = computeFtpSuggestionWatts(metrics, protocol);
  return watts === null ? null : { kind: "suggestFtp", watts, ruleVersion };
}
