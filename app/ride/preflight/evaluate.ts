// Whether the rider may confirm the first target: the blockers and warnings among the checks.
import { CHECK_IDS, type CheckId, type PreflightChecks } from "./checks";

export interface PreflightEvaluation {
  readonly canConfirmTarget: boolean;
  readonly blockers: readonly CheckId[];
  readonly warnings: readonly CheckId[];
  readonly trainerless: boolean;
}

const NEVER_BLOCKING: ReadonlySet<CheckId> = new Set(["heart-rate", "notification", "safety"]);
const TRAINER_CHECKS: ReadonlySet<CheckId> = new Set(["adapter", "trainer", "control"]);

export function evaluate(checks: PreflightChecks): PreflightEvaluation {
  const trainerless = checks.trainer.status === "optional-skipped";
  const blockers = CHECK_IDS.filter(
    (id) =>
      checks[id].status !== "ok" &&
      !NEVER_BLOCKING.has(id) &&
      !(trainerless && TRAINER_CHECKS.has(id)),
  );
  const warnings = CHECK_IDS.filter(
    (id) => checks[id].status === "warning" || checks[id].status === "optional-lost",
  );
  return Object.freeze({
    canConfirmTarget: blockers.length === 0 && checks.notification.status !== "pending",
    blockers: Object.freeze(blockers),
    warnings: Object.freeze(warnings),
    trainerless,
  });
}
