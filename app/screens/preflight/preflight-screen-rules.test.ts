import { describe, expect, it } from "vitest";
import { STRINGS } from "../../strings";
import {
  arrangeChecks,
  preflightCheck,
  preflightViewModel,
  type PreflightCheck,
  type PreflightSnapshot,
} from "../../ride/preflight";
import { clearedStore } from "../../ride/preflight/testing.fixture";
import { candidateTexts } from "./candidate-texts";
import {
  bluetoothActionsDisabled,
  groupStartBanner,
  groupStartOf,
  hintText,
  preflightRouteState,
  primaryRowId,
  summaryLabel,
  type RouteInputs,
} from "./preflight-screen-rules";

const en = STRINGS.en;

function snapshotWith(checks: PreflightCheck[], patch: Partial<PreflightSnapshot> = {}) {
  const store = clearedStore();
  for (const check of checks) store.check(check);
  store.update(patch);
  return store.getSnapshot();
}

describe("candidate button texts", () => {
  it.each<[string, string[], string[]]>([
    ["distinct names", ["A", "B"], ["A", "B"]],
    ["two of a name", ["A", "A"], ["A", "A (2)"]],
    ["three of a name", ["A", "A", "A"], ["A", "A (2)", "A (3)"]],
    ["a device already named like the second", ["X", "X", "X (2)"], ["X", "X (3)", "X (2)"]],
    ["the named one first", ["X (2)", "X", "X"], ["X (2)", "X", "X (3)"]],
    ["counters per label", ["A", "B", "A", "B"], ["A", "B", "A (2)", "B (2)"]],
    ["two devices with the numbered name", ["X (2)", "X (2)"], ["X (2)", "X (2) (2)"]],
    ["nothing found", [], []],
  ])("%s", (_name, labels, texts) => {
    const result = candidateTexts(labels);
    expect(result).toEqual(texts);
    expect(new Set(result).size).toBe(result.length);
  });
});

describe("route state", () => {
  it.each<[string, RouteInputs, string]>([
    [
      "a version id that does not parse",
      { versionId: null, loading: true, controller: "none" },
      "invalid",
    ],
    ["still loading", { versionId: "v", loading: true, controller: "mounted" }, "waiting"],
    ["no controller yet", { versionId: "v", loading: false, controller: "none" }, "waiting"],
    [
      "the controller failed",
      { versionId: "v", loading: false, controller: "failed" },
      "unavailable",
    ],
    ["mounted", { versionId: "v", loading: false, controller: "mounted" }, "ready"],
  ])("%s", (_name, inputs, state) => {
    expect(preflightRouteState(inputs)).toBe(state);
  });
});

describe("Bluetooth actions", () => {
  it.each<[string, PreflightCheck[], boolean]>([
    ["all ok", [], false],
    [
      "adapter off",
      [preflightCheck("adapter", "blocked", "powered-off", "open-os-settings")],
      true,
    ],
    ["adapter pending", [preflightCheck("adapter", "pending", "checking")], true],
    [
      "permission denied",
      [preflightCheck("ble-permission", "blocked", "denied", "retry-permission")],
      true,
    ],
    ["trainer connecting", [preflightCheck("trainer", "pending", "trainer-connecting")], true],
    ["trainer missing", [preflightCheck("trainer", "blocked", "trainer-missing", "scan")], false],
  ])("%s", (_name, checks, disabled) => {
    expect(bluetoothActionsDisabled(snapshotWith(checks))).toBe(disabled);
  });
});

describe("primary row", () => {
  it.each<[string, PreflightCheck[], string | null]>([
    ["nothing blocks", [], null],
    [
      "the first blocked row with a recovery",
      [
        preflightCheck("ftp", "blocked", "no-ftp", "open-settings"),
        preflightCheck("storage", "blocked", "low-storage", "open-settings"),
      ],
      "ftp",
    ],
    [
      "a blocked row without recovery is skipped",
      [
        preflightCheck("content", "blocked", "content-corrupt"),
        preflightCheck("storage", "blocked", "low-storage", "open-settings"),
      ],
      "storage",
    ],
    [
      "a warning is never primary",
      [preflightCheck("heart-rate", "optional-lost", "hr-lost", "scan-hr")],
      null,
    ],
  ])("%s", (_name, checks, id) => {
    const model = preflightViewModel(snapshotWith(checks), en);
    expect(primaryRowId(arrangeChecks(model.rows).attention)).toBe(id);
  });
});

describe("hint line", () => {
  const idle = { phase: "idle", remainingMs: 0, endsAtMs: 0 } as const;
  const blockedFtp = preflightCheck("ftp", "blocked", "no-ftp", "open-settings");
  const denied = preflightCheck("ble-permission", "blocked", "denied", "retry-permission");
  it.each<[string, PreflightCheck[], Partial<PreflightSnapshot>, string | null]>([
    ["not ready", [blockedFtp], { confirmed: false, countdown: idle }, en.preflight.notReady],
    [
      "permission missing",
      [denied],
      { confirmed: false, countdown: idle },
      en.preflight.permissionEducation,
    ],
    [
      "permission missing without a trainer",
      [denied, preflightCheck("trainer", "optional-skipped", "trainer-skipped")],
      { confirmed: false, countdown: idle, trainerless: true },
      en.preflight.permissionWithoutTrainer,
    ],
    ["the first target is pinned", [], { confirmed: false, countdown: idle }, null],
    [
      "the countdown runs",
      [],
      { confirmed: true, countdown: { phase: "running", remainingMs: 2500, endsAtMs: 9 } },
      null,
    ],
    ["handed over", [], { handedOver: true }, null],
  ])("%s", (_name, checks, patch, text) => {
    expect(hintText(preflightViewModel(snapshotWith(checks, patch), en), en)).toBe(text);
  });
});

describe("summary label", () => {
  it.each<[number, string, string]>([
    [1, "en", "1 check passed"],
    [4, "en", "4 checks passed"],
    [1, "es-MX", "1 verificación lista"],
    [7, "es-MX", "7 verificaciones listas"],
  ])("%i in %s", (count, locale, label) => {
    expect(summaryLabel(count, STRINGS[locale as "en" | "es-MX"])).toBe(label);
  });
});

describe("group start", () => {
  const now = 1_800_000_000_000;
  it.each<[string, unknown, number | null]>([
    ["in ten seconds", String(now + 10_000), now + 10_000],
    ["a minute past", String(now - 60_000), now - 60_000],
    ["just over a minute past", String(now - 60_001), null],
    ["a day ahead", String(now + 86_400_000), now + 86_400_000],
    ["just over a day ahead", String(now + 86_400_001), null],
    ["not a number", "soon", null],
    ["a fraction", `${now}.5`, null],
    ["beyond safe integers", "9007199254740993", null],
    ["absent", undefined, null],
    ["a list", [String(now)], null],
  ])("%s", (_name, text, start) => {
    expect(groupStartOf(text, now)).toBe(start);
  });

  it.each<[number, string]>([
    [10_000, "Velandro · 10 s"],
    [9_001, "Velandro · 10 s"],
    [1, "Velandro · 1 s"],
    [0, "Velandro · 0 s"],
    [-30_000, "Velandro · 0 s"],
  ])("%i ms ahead reads %s", (ahead, text) => {
    expect(groupStartBanner(now + ahead, now, "Velandro")).toBe(text);
  });
});
