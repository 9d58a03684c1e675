import { describe, expect, it } from "vitest";
import type { BleCandidate, TrainerCapabilities, TrainerState } from "../../../ftms";
import type { PreflightCheck } from "./checks";
import { refreshBleChecks, trainerCheck } from "./ble-checks";
import { createPreflightStore } from "./preflight-store";
import { CAPABILITIES, fakeSession } from "./testing.fixture";

const summary = (check: PreflightCheck) =>
  [check.status, check.reason, check.recovery ?? "-"].join(" ");

describe("adapter", () => {
  it.each([
    ["powered-on", "ok powered-on -"],
    ["powered-off", "blocked powered-off open-os-settings"],
    ["permission-denied", "blocked permission-denied open-os-settings"],
    ["unsupported", "blocked unsupported -"],
  ] as const)("%s", (adapter, expected) => {
    const { session } = fakeSession({ adapter });
    const store = createPreflightStore();
    refreshBleChecks(session, store, false);
    expect(summary(store.getCheck("adapter"))).toBe(expected);
  });
});

describe("trainer", () => {
  const noRange: TrainerCapabilities = { feature: CAPABILITIES.feature! };
  const blocked: TrainerCapabilities = {
    ...CAPABILITIES,
    startBlockedReason: "target-power-unsupported",
  };
  const remembered = { id: "t", label: "KICKR" };
  it.each<
    [
      string,
      TrainerState,
      TrainerCapabilities | null,
      Partial<{
        generation: number | null;
        trainerless: boolean;
        remembered: typeof remembered | null;
      }>,
      string,
    ]
  >([
    ["ready", "ready", CAPABILITIES, {}, "ok ready -"],
    [
      "ready without a known generation",
      "ready",
      CAPABILITIES,
      { generation: null },
      "blocked generation-unknown choose-another",
    ],
    [
      "ready without a power range",
      "ready",
      noRange,
      {},
      "blocked supported-power-range-unavailable choose-another",
    ],
    [
      "ready but unable to set power",
      "ready",
      blocked,
      {},
      "blocked target-power-unsupported choose-another",
    ],
    ...(
      [
        [
          "minimum above maximum",
          { minimumWatts: 500, maximumWatts: 100, minimumIncrementWatts: 1 },
        ],
        ["a zero increment", { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 0 }],
      ] as const
    ).map(
      ([what, powerRange]) =>
        [
          `ready with ${what}`,
          "ready",
          { ...CAPABILITIES, powerRange },
          {},
          "blocked target-power-unsupported choose-another",
        ] as [string, TrainerState, TrainerCapabilities, object, string],
    ),
    [
      "ready before capabilities are read",
      "ready",
      null,
      {},
      "blocked generation-unknown choose-another",
    ],
    [
      "waiting to reconnect",
      "reconnect-wait",
      CAPABILITIES,
      {},
      "blocked reconnect retry-reconnect",
    ],
    [
      "reconnect exhausted with a block reason",
      "reconnect-exhausted",
      blocked,
      {},
      "blocked reconnect retry-reconnect",
    ],
    ["connecting", "connecting", null, {}, "blocked trainer-connecting scan"],
    [
      "discovering a remembered trainer",
      "discovering",
      null,
      { remembered },
      "blocked trainer-connecting connect",
    ],
    ["idle, nothing remembered", "idle", null, {}, "blocked trainer-missing scan"],
    ["idle, one remembered", "idle", null, { remembered }, "blocked trainer-missing connect"],
    [
      "skipped by the rider",
      "idle",
      null,
      { trainerless: true },
      "optional-skipped trainer-skipped scan",
    ],
    [
      "skipped while reconnecting",
      "reconnect-wait",
      null,
      { trainerless: true },
      "optional-skipped trainer-skipped retry-reconnect",
    ],
    [
      "ready while the rider chose no trainer",
      "ready",
      CAPABILITIES,
      { trainerless: true },
      "ok ready -",
    ],
  ])("%s", (_, trainer, capabilities, options, expected) => {
    const check = trainerCheck(trainer, capabilities, {
      connectionGeneration: options.generation === undefined ? 4 : options.generation,
      trainerless: options.trainerless ?? false,
      remembered: options.remembered ?? null,
    });
    expect(summary(check)).toBe(expected);
  });

  it("reads the generation, choice and remembered trainer from the store", () => {
    const { fake, session } = fakeSession({ trainer: "ready" });
    fake.capabilities = CAPABILITIES;
    const store = createPreflightStore();
    refreshBleChecks(session, store, false);
    expect(store.getCheck("trainer").reason).toBe("generation-unknown");
    store.update({ connectionGeneration: 2 });
    refreshBleChecks(session, store, false);
    expect(summary(store.getCheck("trainer"))).toBe("ok ready -");
    expect(store.getSnapshot().capabilities).toBe(CAPABILITIES);
  });
});

describe("heart rate", () => {
  it.each([
    ["ready", false, "optional-ok hr-connected skip-hr"],
    ["ready", true, "optional-ok hr-connected skip-hr"],
    ["idle", true, "optional-lost hr-lost scan-hr"],
    ["connecting", false, "optional-skipped hr-skipped scan-hr"],
  ] as const)("strap %s, connected earlier %s", (heartRate, earlier, expected) => {
    const { session } = fakeSession({ heartRate });
    const store = createPreflightStore();
    refreshBleChecks(session, store, earlier);
    expect(summary(store.getCheck("heart-rate"))).toBe(expected);
  });
});

describe("session copy", () => {
  const candidate = (id: string, role: BleCandidate["role"]): BleCandidate => ({
    id,
    label: id,
    role,
    serviceUuids: [],
  });

  it("copies candidates, capabilities and the scanning role", () => {
    const { fake, session } = fakeSession({ scan: { role: "heart-rate", active: true } });
    fake.trainers = [candidate("t1", "trainer")];
    fake.straps = [candidate("h1", "heart-rate")];
    const store = createPreflightStore();
    refreshBleChecks(session, store, false);
    expect(store.getSnapshot()).toMatchObject({
      trainerCandidates: [{ id: "t1" }],
      heartRateCandidates: [{ id: "h1" }],
      scanning: "heart-rate",
      capabilities: null,
    });
  });

  it("trainer scan completed turns true at the first refresh after a trainer scan and stays until a new one", () => {
    const { fake, session } = fakeSession();
    const store = createPreflightStore();
    const scans: (null | "trainer" | "heart-rate")[] = [
      null,
      "trainer",
      "trainer",
      null,
      "heart-rate",
      null,
      "trainer",
      null,
    ];
    const completed = scans.map((role) => {
      fake.state = { ...fake.state, scan: role === null ? null : { role, active: true } };
      refreshBleChecks(session, store, false);
      return store.getSnapshot().trainerScanCompleted;
    });
    expect(completed).toEqual([false, false, false, true, true, true, false, true]);
  });
});
