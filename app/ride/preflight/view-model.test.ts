import { describe, expect, it } from "vitest";
import { STRINGS } from "../../strings";
import { preflightCheck, type CheckId, type PreflightCheck } from "./checks";
import { createPreflightStore } from "./preflight-store";
import type { PreflightSnapshot } from "./preflight-snapshot";
import { ASSESSMENT_WORKOUT, CAPABILITIES, clearedStore } from "./testing.fixture";
import { arrangeChecks, preflightViewModel } from "./view-model";

const en = STRINGS.en;
const es = STRINGS["es-MX"];

function rowOf(snapshot: PreflightSnapshot, id: CheckId, strings = en) {
  return preflightViewModel(snapshot, strings).rows.find((row) => row.id === id);
}

function snapshotWith(checks: PreflightCheck[], patch: Partial<PreflightSnapshot> = {}) {
  const store = clearedStore();
  for (const check of checks) store.check(check);
  store.update(patch);
  return store.getSnapshot();
}

describe("row details", () => {
  it.each<[string, number, PreflightCheck, string]>([
    ["1.5 GB free", 1_610_612_736, preflightCheck("storage", "ok", "ready"), "1.5 GB available"],
    [
      "exactly 1 GB free",
      1_073_741_824,
      preflightCheck("storage", "ok", "ready"),
      "1.0 GB available",
    ],
    [
      "just under 1 GB",
      1_073_741_823,
      preflightCheck("storage", "ok", "ready"),
      "1023 MB available",
    ],
    ["the reserve itself", 33_554_432, preflightCheck("storage", "ok", "ready"), "32 MB available"],
    [
      "short of the reserve",
      33_554_431,
      preflightCheck("storage", "blocked", "low-storage", "open-settings"),
      en.preflight.storage.replace("{required}", "32").replace("{available}", "31"),
    ],
  ])("storage with %s", (_, bytes, check, expected) => {
    const snapshot = snapshotWith([check], { availableBytes: bytes });
    expect(rowOf(snapshot, "storage")!.detail).toBe(expected);
  });

  it("storage with an unknown figure shows the reason", () => {
    const snapshot = snapshotWith(
      [preflightCheck("storage", "blocked", "probe-failed", "open-settings")],
      { availableBytes: null },
    );
    expect(rowOf(snapshot, "storage")!.detail).toBe(en.preflight.reasons["probe-failed"]);
  });

  it("Spanish keeps the decimal point for gigabytes", () => {
    const snapshot = snapshotWith([preflightCheck("storage", "ok", "ready")], {
      availableBytes: 1_610_612_736,
    });
    expect(rowOf(snapshot, "storage", es)!.detail).toBe("1.5 GB disponibles");
  });

  const { batteryPercent: _battery, ...withoutBattery } = CAPABILITIES;
  it.each<[string, Partial<PreflightSnapshot>, CheckId, string | null]>([
    [
      "content with its name",
      {},
      "content",
      en.preflight.contentVerified.replace("{name}", "Tempo"),
    ],
    ["content without a name", { workoutName: null }, "content", null],
    ["FTP without a source", {}, "ftp", "250 W"],
    [
      "FTP set by hand",
      { ftp: { recordId: "f", ftpWatts: 250, source: "manual" } },
      "ftp",
      "250 W · " + en.settings.ftpSourceManual,
    ],
    [
      "FTP from an assessment",
      { ftp: { recordId: "f", ftpWatts: 250, source: "assessment" } },
      "ftp",
      "250 W · " + en.settings.ftpSourceAssessment,
    ],
    ["recording", {}, "recording", en.preflight.recordingClear],
    ["control", {}, "control", en.preflight.controlVerified],
    ["notification", {}, "notification", en.preflight.notificationActive],
    [
      "trainer with its battery",
      {},
      "trainer",
      "KICKR · 0–2000 W · " + en.preflight.battery.replace("{percent}", "80"),
    ],
    ["trainer without a battery", { capabilities: withoutBattery }, "trainer", "KICKR · 0–2000 W"],
    ["trainer without a label", { trainerLabel: null }, "trainer", null],
    ["trainer without a power range", { capabilities: { batteryPercent: 5 } }, "trainer", null],
    ["adapter ok with its own reason", {}, "adapter", en.preflight.reasons["powered-on"]],
    ["a plain ok check", {}, "ble-permission", null],
  ])("%s", (_, patch, id, detail) => {
    const snapshot = snapshotWith([preflightCheck("adapter", "ok", "powered-on")], patch);
    expect(rowOf(snapshot, id)!.detail).toBe(detail);
  });

  it("a check not ok shows its reason and its recovery's label", () => {
    const snapshot = snapshotWith([
      preflightCheck("recording", "blocked", "recording-sealed", "finalize-recording"),
      preflightCheck("ftp", "blocked", "no-ftp", "open-settings"),
      preflightCheck("adapter", "blocked", "powered-off", "open-os-settings"),
      preflightCheck("trainer", "blocked", "trainer-missing", "scan"),
    ]);
    const vm = preflightViewModel(snapshot, en);
    const pick = (id: CheckId) => vm.rows.find((row) => row.id === id)!;
    expect(pick("recording")).toMatchObject({
      title: en.preflight.checks.recording,
      statusLabel: en.preflight.statuses.blocked,
      detail: en.preflight.reasons["recording-sealed"],
      actionLabel: en.preflight.actions["finalize-recording"],
    });
    expect(pick("ftp").actionLabel).toBe(en.preflight.configureFtp);
    expect(pick("adapter").actionLabel).toBe(en.preflight.enableBluetooth);
    expect(pick("trainer").actionLabel).toBe(en.preflight.actions.scan);
    expect(pick("content").actionLabel).toBeNull();
  });

  it("without a trainer, a blocked adapter reads as information and the control row is gone", () => {
    const snapshot = snapshotWith([
      preflightCheck("trainer", "optional-skipped", "trainer-skipped", "scan"),
      preflightCheck("adapter", "blocked", "powered-off", "open-os-settings"),
    ]);
    const vm = preflightViewModel(snapshot, en);
    expect(vm.rows.map((row) => row.id)).not.toContain("control");
    expect(vm.rows).toHaveLength(10);
    expect(vm.rows.find((row) => row.id === "adapter")).toMatchObject({
      status: "info",
      statusLabel: en.preflight.statuses.info,
      detail: en.preflight.reasons["powered-off"] + ". " + en.preflight.sensorsOptional,
    });
    expect(vm.trainerless).toBe(true);
    expect(vm.canConfirmTarget).toBe(true);
  });
});

describe("screen fields", () => {
  it("with every check passed", () => {
    const vm = preflightViewModel(clearedStore().getSnapshot(), en);
    expect(vm).toMatchObject({
      title: "Tempo",
      canConfirmTarget: true,
      blockers: [],
      powerRange: en.preflight.powerRange.replace("{min}", "0").replace("{max}", "2000"),
      battery: en.preflight.battery.replace("{percent}", "80"),
      firstTarget: en.preflight.firstTarget.replace("{watts}", "125"),
      canRideWithoutTrainer: false,
      showRideAction: false,
      showTarget: true,
      countdown: null,
      rememberedLabel: null,
    });
  });

  it("before anything is known", () => {
    const vm = preflightViewModel(createPreflightStore().getSnapshot(), es);
    expect(vm).toMatchObject({
      title: es.preflight.title,
      canConfirmTarget: false,
      powerRange: null,
      battery: null,
      firstTarget: null,
      canRideWithoutTrainer: false,
      showTarget: false,
    });
  });

  it.each<[string, Partial<PreflightSnapshot>, PreflightCheck[], Record<string, unknown>]>([
    [
      "counting down",
      { countdown: { phase: "running", remainingMs: 2001, endsAtMs: 9 } },
      [],
      { countdown: 3, showTarget: false },
    ],
    [
      "in the last second",
      { countdown: { phase: "running", remainingMs: 1, endsAtMs: 9 } },
      [],
      { countdown: 1 },
    ],
    ["handed over", { handedOver: true }, [], { showRideAction: true, showTarget: false }],
    [
      "a remembered trainer",
      { remembered: { id: "t", label: "KICKR" } },
      [],
      { rememberedLabel: en.preflight.connectLabel.replace("{label}", "KICKR") },
    ],
    [
      "trainer missing",
      {},
      [preflightCheck("trainer", "blocked", "trainer-missing", "scan")],
      { canRideWithoutTrainer: true },
    ],
    [
      "trainer missing on an assessment",
      { content: ASSESSMENT_WORKOUT },
      [preflightCheck("trainer", "blocked", "trainer-missing", "scan")],
      { canRideWithoutTrainer: false },
    ],
    [
      "trainer missing after hand-over",
      { handedOver: true },
      [preflightCheck("trainer", "blocked", "trainer-missing", "scan")],
      { canRideWithoutTrainer: false },
    ],
    [
      "riding without a trainer",
      {},
      [preflightCheck("trainer", "optional-skipped", "trainer-skipped", "scan")],
      {
        canRideWithoutTrainer: false,
        firstTarget: en.preflight.firstTargetTrainerless.replace("{watts}", "125"),
      },
    ],
  ])("%s", (_, patch, checks, expected) => {
    expect(preflightViewModel(snapshotWith(checks, patch), en)).toMatchObject(expected);
  });
});

describe("arrangeChecks", () => {
  it("puts devices apart and groups the rest by what they need, keeping row order", () => {
    const snapshot = snapshotWith([
      preflightCheck("content", "pending", "checking"),
      preflightCheck("storage", "blocked", "low-storage", "open-settings"),
      preflightCheck("ble-permission", "warning", "denied"),
      preflightCheck("notification", "warning", "notification-denied"),
      preflightCheck("heart-rate", "optional-lost", "hr-lost", "scan-hr"),
      preflightCheck("trainer", "blocked", "trainer-missing", "scan"),
      preflightCheck("control", "pending", "control-waiting"),
    ]);
    const groups = arrangeChecks(preflightViewModel(snapshot, en).rows);
    const ids = (rows: readonly { id: string }[]) => rows.map((row) => row.id);
    expect(ids(groups.devices)).toEqual(["trainer", "heart-rate"]);
    expect(ids(groups.attention)).toEqual(["storage", "ble-permission"]);
    expect(ids(groups.waiting)).toEqual(["content", "control", "notification", "safety"]);
    expect(ids(groups.folded)).toEqual(["ftp", "recording", "adapter"]);
  });

  it("a lost strap outside the devices would need attention; an adapter shown as information waits", () => {
    const snapshot = snapshotWith([
      preflightCheck("trainer", "optional-skipped", "trainer-skipped", "scan"),
      preflightCheck("adapter", "blocked", "unsupported"),
    ]);
    const groups = arrangeChecks(preflightViewModel(snapshot, en).rows);
    expect(groups.waiting.map((row) => row.id)).toContain("adapter");
    expect(groups.attention).toEqual([]);
  });
});
