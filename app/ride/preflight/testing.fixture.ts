// Test fixtures for the pre-ride checks: a verified workout, a fake catalog and probes, a
// scriptable BLE session view and a store with every check already passed.
import { contentOf, VERSION_ID } from "../../../domain/content/fixtures";
import type { RideContent } from "../../../domain/content/ride-content";
import type { BleCandidate, BleRole, BleSessionState, TrainerCapabilities } from "../../../ftms";
import type { FitnessMachineFeature } from "../../../ftms";
import { CHECK_IDS, preflightCheck, type CheckId, type PreflightCheck } from "./checks";
import { createPreflightStore, type PreflightStore } from "./preflight-store";
import type { StaticCheckPorts } from "./static-checks";
import { sha256Text } from "../../../domain/hashing/sha256";

export { VERSION_ID };

export const WORKOUT: RideContent = contentOf([
  [60, 50, 50],
  [60, 80, 80],
]);

export const ASSESSMENT_WORKOUT: RideContent = contentOf(
  [
    [60, 50, 50],
    [120, 100, 100],
  ],
  {
    ftpAssessmentProtocol: {
      protocolVersion: 1,
      scoredIntervalStartTick: 60,
      scoredIntervalEndTick: 180,
      rule: "ramp_75_best_rolling_60s",
    },
  },
);

export function staticPorts(overrides: Partial<StaticCheckPorts> = {}): StaticCheckPorts {
  return {
    catalog: () => ({ getVersion: () => ({ preview: { name: "Tempo" }, content: WORKOUT }) }),
    sha256Text,
    currentFtp: () => ({ recordId: "ftp-1", ftpWatts: 250, source: "manual" }),
    availableBytes: () => 1_000_000_000,
    inspectRecording: async () => ({ kind: "none" }),
    ...overrides,
  };
}

export const FEATURE: FitnessMachineFeature = {
  fitnessMachineFeatures: { rawBits: 0 } as FitnessMachineFeature["fitnessMachineFeatures"],
  targetSettingFeatures: {
    rawBits: 8,
    powerTargetSettingSupported: true,
  } as unknown as FitnessMachineFeature["targetSettingFeatures"],
};

export const CAPABILITIES: TrainerCapabilities = {
  feature: FEATURE,
  powerRange: { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 },
  batteryPercent: 80,
};

export interface FakeSession {
  state: BleSessionState;
  capabilities: TrainerCapabilities | undefined;
  trainers: BleCandidate[];
  straps: BleCandidate[];
}

export function fakeSession(patch: Partial<BleSessionState> = {}) {
  const fake: FakeSession = {
    state: { adapter: "powered-on", trainer: "idle", heartRate: "idle", scan: null, ...patch },
    capabilities: undefined,
    trainers: [],
    straps: [],
  };
  return {
    fake,
    session: {
      state: () => fake.state,
      capabilities: () => fake.capabilities,
      candidates: (role: BleRole) => (role === "trainer" ? fake.trainers : fake.straps),
    },
  };
}

/** A store whose checks all passed, with a verified workout, an FTP and a ready trainer. */
export function clearedStore(
  overrides: Partial<Record<CheckId, PreflightCheck>> = {},
): PreflightStore {
  const store = createPreflightStore();
  for (const id of CHECK_IDS) store.check(preflightCheck(id, "ok", "ready"));
  store.check(preflightCheck("heart-rate", "optional-skipped", "hr-skipped", "scan-hr"));
  store.check(preflightCheck("safety", "info", "safety", "open-settings"));
  for (const check of Object.values(overrides)) store.check(check);
  store.update({
    workoutName: "Tempo",
    content: WORKOUT,
    ftp: { recordId: "ftp-1", ftpWatts: 250 },
    firstTargetWatts: 125,
    availableBytes: 1_000_000_000,
    trainerLabel: "KICKR",
    capabilities: CAPABILITIES,
    connectionGeneration: 3,
    confirmed: true,
    countdown: { phase: "finished", remainingMs: 0, endsAtMs: 5000 },
  });
  return store;
}
