// The checks the Bluetooth session decides: the adapter, the trainer and the heart-rate strap,
// with the session's candidates, capabilities and scan copied into the snapshot.
import type { BleSession, TrainerCapabilities, TrainerState } from "../../../ftms";
import { usablePowerRange } from "../../../ftms/power-range";
import { preflightCheck, type PreflightCheck } from "./checks";
import type { PreflightSnapshot } from "./preflight-snapshot";
import type { PreflightStore } from "./preflight-store";

type SessionView = Pick<BleSession, "state" | "candidates" | "capabilities">;

export function trainerCheck(
  trainer: TrainerState,
  capabilities: TrainerCapabilities | null,
  snapshot: Pick<PreflightSnapshot, "connectionGeneration" | "trainerless" | "remembered">,
): PreflightCheck {
  const reconnecting = trainer === "reconnect-wait" || trainer === "reconnect-exhausted";
  const blockReason =
    capabilities?.startBlockedReason ??
    (capabilities !== null && capabilities.powerRange === undefined
      ? ("supported-power-range-unavailable" as const)
      : capabilities !== null && usablePowerRange(capabilities.powerRange) === null
        ? // A range no target fits in (minimum above maximum, no step) is no power control.
          ("target-power-unsupported" as const)
        : undefined);
  const ready =
    trainer === "ready" &&
    capabilities !== null &&
    blockReason === undefined &&
    snapshot.connectionGeneration !== null;
  if (ready) return preflightCheck("trainer", "ok", "ready");

  const skipped = snapshot.trainerless;
  let reason: PreflightCheck["reason"];
  if (skipped) reason = "trainer-skipped";
  else if (reconnecting) reason = "reconnect";
  else if (blockReason !== undefined) reason = blockReason;
  else if (trainer === "ready") reason = "generation-unknown";
  else if (trainer === "connecting" || trainer === "discovering") reason = "trainer-connecting";
  else reason = "trainer-missing";

  let recovery: PreflightCheck["recovery"];
  if (reconnecting) recovery = "retry-reconnect";
  else if (blockReason !== undefined || trainer === "ready") recovery = "choose-another";
  else if (snapshot.remembered === null) recovery = "scan";
  else recovery = "connect";

  return preflightCheck("trainer", skipped ? "optional-skipped" : "blocked", reason, recovery);
}

export function refreshBleChecks(
  bleSession: SessionView,
  store: PreflightStore,
  heartRateWasConnected: boolean,
): void {
  const state = bleSession.state();
  const previous = store.getSnapshot();
  const scanning = state.scan?.role ?? null;
  const capabilities = bleSession.capabilities() ?? null;
  store.update({
    capabilities,
    trainerCandidates: bleSession.candidates("trainer"),
    heartRateCandidates: bleSession.candidates("heart-rate"),
    scanning,
    trainerScanCompleted:
      scanning !== "trainer" && (previous.trainerScanCompleted || previous.scanning === "trainer"),
  });

  store.check(
    state.adapter === "powered-on"
      ? preflightCheck("adapter", "ok", "powered-on")
      : preflightCheck(
          "adapter",
          "blocked",
          state.adapter,
          state.adapter === "unsupported" ? undefined : "open-os-settings",
        ),
  );
  store.check(trainerCheck(state.trainer, capabilities, store.getSnapshot()));
  store.check(
    state.heartRate === "ready"
      ? preflightCheck("heart-rate", "optional-ok", "hr-connected", "skip-hr")
      : heartRateWasConnected
        ? preflightCheck("heart-rate", "optional-lost", "hr-lost", "scan-hr")
        : preflightCheck("heart-rate", "optional-skipped", "hr-skipped", "scan-hr"),
  );
}
