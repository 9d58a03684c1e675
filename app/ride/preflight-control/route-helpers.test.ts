import { describe, expect, it } from "vitest";
import type { BleSession, ControlOutcome } from "../../../ftms";
import { settleReleases } from "../../../ftms";
import {
  createPreflightNavigation,
  createPreflightRouteLifecycle,
  parsePreflightVersionId,
  type PreflightTarget,
} from "./route-helpers";
import { testTrainerControl } from "./test-trainer-control";

describe("preflight navigation", () => {
  it.each<[PreflightTarget, string]>([
    [{ kind: "settings" }, "push /settings"],
    [{ kind: "settings", section: "ftp" }, 'push /settings {"section":"ftp"}'],
    [{ kind: "library" }, "replace /library"],
    [
      { kind: "results", rideId: "r1", from: "preflight" },
      'push /results/[rideId] {"rideId":"r1","from":"preflight"}',
    ],
    [{ kind: "ride", versionId: "v1" }, 'replace /ride {"versionId":"v1"}'],
  ])("%j → %s", (target, expected) => {
    const seen: string[] = [];
    const record =
      (verb: string) => (href: { pathname: string; params?: Record<string, string> }) =>
        void seen.push(
          [verb, href.pathname, href.params && JSON.stringify(href.params)]
            .filter(Boolean)
            .join(" "),
        );
    createPreflightNavigation({ push: record("push"), replace: record("replace") })(target);
    expect(seen).toEqual([expected]);
  });
});

describe("parsePreflightVersionId", () => {
  it.each([
    ["0190a1b2-c3d4-7384-8a9b-0c1d2e3f4a5b", "0190a1b2-c3d4-7384-8a9b-0c1d2e3f4a5b"],
    ["not-an-id", null],
    ["", null],
    [["0190a1b2-c3d4-7384-8a9b-0c1d2e3f4a5b"], null],
    [undefined, null],
    ["0190a1b2-c3d4-4384-8a9b-0c1d2e3f4a5b", null],
  ])("%j → %s", (value, expected) => {
    expect(parsePreflightVersionId(value)).toBe(expected);
  });
});

describe("preflight route lifecycle", () => {
  function controllerLog(log: string[], name: string, failMount = false) {
    return {
      mount: async () => {
        log.push(`mount ${name}`);
        await Promise.resolve();
        if (failMount) throw new Error("mount failed");
      },
      detach: async () => {
        log.push(`detach ${name}`);
        throw new Error("detach failed");
      },
    };
  }

  it("runs activations in order, detaching the previous before the next mounts", async () => {
    const lifecycle = createPreflightRouteLifecycle();
    const log: string[] = [];
    const set = (c: unknown) => void log.push(c === null ? "set null" : "set");
    const first = lifecycle.activate(() => controllerLog(log, "a"), set);
    await new Promise((resolve) => setTimeout(resolve, 0));
    first();
    const second = lifecycle.activate(() => controllerLog(log, "b"), set);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(["set", "mount a", "detach a", "set", "mount b"]);
    second();
    second();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log.filter((l) => l === "detach b")).toHaveLength(1);
  });

  it("an activation no longer wanted when its turn comes creates nothing", async () => {
    const lifecycle = createPreflightRouteLifecycle();
    const log: string[] = [];
    const hold = lifecycle.activate(
      () => controllerLog(log, "a"),
      () => {},
    );
    const skipped = lifecycle.activate(
      () => {
        log.push("create b");
        return controllerLog(log, "b");
      },
      () => {},
    );
    skipped();
    await new Promise((resolve) => setTimeout(resolve, 0));
    hold();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(["mount a", "detach a"]);
  });

  it("a failing mount sets null", async () => {
    const lifecycle = createPreflightRouteLifecycle();
    const set: unknown[] = [];
    lifecycle.activate(
      () => controllerLog([], "a", true),
      (c) => void set.push(c === null ? null : "controller"),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(set).toEqual(["controller", null]);
  });
});

describe("testTrainerControl", () => {
  const indication = (result: string): ControlOutcome =>
    ({ kind: "indication", requestOpcode: 0, result }) as ControlOutcome;
  const timeout: ControlOutcome = { kind: "timeout", requestOpcode: 0 };

  type Answer = () => Promise<ControlOutcome>;
  const ok: Answer = async () => indication("success");
  const cases: [string, Answer, Answer, boolean, number][] = [
    ["both succeed", ok, ok, true, 1],
    ["control refused", async () => indication("control-not-permitted"), ok, false, 1],
    ["control times out", async () => timeout, ok, false, 1],
    ["the stop fails", ok, async () => indication("failed"), false, 1],
    ["the write throws", () => Promise.reject(new Error("ble")), ok, false, 0],
    ["the release throws", ok, () => Promise.reject(new Error("ble")), false, 1],
  ];
  it.each(cases)(
    "%s → %s, tracked as a pending release",
    async (_n, submit, release, expected, releases) => {
      let released = 0;
      const ble = {
        submitControl: submit,
        releaseControlSafely: () => {
          released++;
          return release();
        },
      } as unknown as BleSession;
      const run = testTrainerControl(ble);
      let settled = false;
      const waiting = settleReleases(ble).then(() => void (settled = true));
      expect(await run).toBe(expected);
      await waiting;
      expect(settled).toBe(true);
      expect(released).toBe(releases);
    },
  );
});
