// Public names of the pre-ride check model: the checks, their store and evaluation, the two
// refreshes, the countdown, the clearance and the screen's view model.
export {
  CHECK_IDS,
  SETTINGS_SECTION_BY_CHECK,
  settingsSectionFor,
  initialChecks,
  preflightCheck,
  type CheckId,
  type CheckStatus,
  type CheckReason,
  type CheckRecovery,
  type PreflightCheck,
  type PreflightChecks,
  type SettingsSection,
} from "./checks";
export {
  initialPreflightSnapshot,
  type PreflightSnapshot,
  type PreflightFtp,
  type FtpSource,
  type FinalizeFailure,
} from "./preflight-snapshot";
export { createPreflightStore, type PreflightStore, type PreflightPatch } from "./preflight-store";
export { evaluate, type PreflightEvaluation } from "./evaluate";
export {
  refreshStaticChecks,
  recordingCheck,
  type StaticCheckPorts,
  type PreflightCatalog,
  type CatalogVersion,
  type RecordingInspection,
} from "./static-checks";
export { refreshBleChecks, trainerCheck } from "./ble-checks";
export { createCountdown, IDLE_COUNTDOWN, type Countdown, type CountdownState } from "./countdown";
export { makeClearance, type RideClearance } from "./clearance";
export {
  preflightViewModel,
  arrangeChecks,
  type PreflightRow,
  type PreflightViewModel,
  type ArrangedChecks,
} from "./view-model";
