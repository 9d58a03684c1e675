import { describe, expect, it } from "vitest";
import { ENGINE_PHASES, type EnginePhase } from "../../../domain/engine";
import { stateInPhase } from "../../../domain/engine/fixtures";
import {
  createCockpitStore,
  INITIAL_RIDE_STATUS,
  type CockpitIntent,
  type CockpitSnapshot,
  type RideStatus,
} from "../../../app/ride/cockpit";
import type { InterfaceLocale } from "../../../app/strings";
import { createCloseGuard, type CloseDecision, type CloseGuardPorts } from "./close-guard";
import type { ConfirmActionArgs } from "./platform/alert";

function snapshotOf(phase: EnginePhase | null, status: Partial<RideStatus> = {}): CockpitSnapshot {
  return {
    ...createCockpitStore().getSnapshot(),
    engine: phase === null ? null : stateInPhase(phase),
    rideStatus: { ...INITIAL_RIDE_STATUS, ...status },
  };
}

interface Gate {
  readonly promise: Promise<void>;
  open(): void;
  fail(error: Error): void;
}

function gate(): Gate {
  let open!: () => void;
  let fail!: (error: Error) => void;
  const promise = new Promise<void>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return { promise, open, fail };
}

function harness(initial: CockpitSnapshot, locale: InterfaceLocale = "en") {
  let snapshot = initial;
  const calls: string[] = [];
  const intents: CockpitIntent[] = [];
  const notices: ConfirmActionArgs[] = [];
  let release: () => Promise<void> = async () => {};
  let destroy: () => Promise<void> = async () => {};
  let confirm: () => Promise<unknown> = async () => true;
  const ports: CloseGuardPorts = {
    snapshot: () => snapshot,
    intentPort: () => ({ dispatch: (intent) => void intents.push(intent) }),
    confirm: (args) => {
      notices.push(args);
      calls.push("confirm");
      return confirm();
    },
    releaseHost: () => {
      calls.push("release");
      return release();
    },
    destroyWindow: () => {
      calls.push("destroy");
      return destroy();
    },
    locale: () => locale,
  };
  return {
    close: createCloseGuard(ports),
    calls,
    intents,
    notices,
    set: (next: CockpitSnapshot) => void (snapshot = next),
    onRelease: (fn: () => Promise<void>) => void (release = fn),
    onDestroy: (fn: () => Promise<void>) => void (destroy = fn),
    onConfirm: (fn: () => Promise<unknown>) => void (confirm = fn),
  };
}

const EXPECTED_BY_PHASE: Readonly<Record<EnginePhase, CloseDecision>> = {
  preflight: "notice",
  countdown: "notice",
  riding: "end-requested",
  "erg-off": "end-requested",
  "manual-pause": "end-requested",
  reconnecting: "end-requested",
  ending: "kept",
  finalized: "closed",
  discarded: "closed",
};

describe("close guard over every engine phase", () => {
  it("covers every phase the engine has", () => {
    expect(Object.keys(EXPECTED_BY_PHASE).sort()).toEqual([...ENGINE_PHASES].sort());
  });

  it.each(Object.entries(EXPECTED_BY_PHASE) as [EnginePhase, CloseDecision][])(
    "%s → %s",
    async (phase, expected) => {
      const h = harness(snapshotOf(phase));
      expect(await h.close()).toBe(expected);
      expect(h.intents).toEqual(expected === "end-requested" ? [{ kind: "requestEnd" }] : []);
      const calls: Record<CloseDecision, string[]> = {
        "end-requested": [],
        kept: [],
        notice: ["confirm"],
        closed: ["release", "destroy"],
        ignored: [],
      };
      expect(h.calls).toEqual(calls[expected]);
    },
  );
});

describe("close guard without an engine", () => {
  it.each([
    ["idle", {}, "closed"],
    ["busy starting", { busy: true }, "notice"],
    ["saving", { persistence: "saving" }, "notice"],
    ["finalized and idle", { persistence: "finalized", rideId: "r" }, "closed"],
  ] as const)("%s → %s", async (_name, status, expected) => {
    const h = harness(snapshotOf(null, status));
    expect(await h.close()).toBe(expected);
  });

  it("a ride still saving after its engine finalized keeps the window", async () => {
    const h = harness(snapshotOf("finalized", { persistence: "saving" }));
    expect(await h.close()).toBe("notice");
    expect(h.calls).toEqual(["confirm"]);
  });
});

describe("the ride-in-progress notice", () => {
  it.each([
    [
      "es-MX",
      {
        title: "Rodada en curso",
        message: "Espera a que termine la operación y finaliza la rodada antes de cerrar Velandro.",
        accept: "Volver",
        cancel: null,
      },
    ],
    [
      "en",
      {
        title: "Ride in progress",
        message: "Wait for this operation to finish and end your ride before closing Velandro.",
        accept: "Go back",
        cancel: null,
      },
    ],
  ] as const)("in %s has one button", async (locale, expected) => {
    const h = harness(snapshotOf(null, { persistence: "saving" }), locale);
    await h.close();
    expect(h.notices).toEqual([expected]);
  });

  it.each([
    ["accepted", async () => true],
    ["answered false", async () => false],
    ["rejected", async () => Promise.reject(new Error("refused"))],
  ])("%s, the window stays and the next close is handled", async (_name, answer) => {
    const h = harness(snapshotOf("countdown"));
    h.onConfirm(answer);
    expect(await h.close()).toBe("notice");
    expect(await h.close()).toBe("notice");
    expect(h.calls).toEqual(["confirm", "confirm"]);
  });
});

describe("close sequence", () => {
  it("riding ends the ride, saving keeps the window, saved closes it", async () => {
    const h = harness(snapshotOf("riding"));
    expect(await h.close()).toBe("end-requested");
    h.set(snapshotOf("ending"));
    expect(await h.close()).toBe("kept");
    h.set(snapshotOf("finalized", { persistence: "saving", busy: true }));
    expect(await h.close()).toBe("notice");
    h.set(snapshotOf("finalized", { persistence: "finalized", rideId: "r" }));
    expect(await h.close()).toBe("closed");
    expect(h.intents).toEqual([{ kind: "requestEnd" }]);
    expect(h.calls).toEqual(["confirm", "release", "destroy"]);
  });
});

describe("close guard re-entry", () => {
  it.each(["confirm", "release", "destroy"] as const)(
    "a request while awaiting %s is dropped, not queued",
    async (stage) => {
      const h = harness(snapshotOf(stage === "confirm" ? "preflight" : null));
      const held = gate();
      if (stage === "confirm") h.onConfirm(() => held.promise);
      if (stage === "release") h.onRelease(() => held.promise);
      if (stage === "destroy") h.onDestroy(() => held.promise);
      const first = h.close();
      await Promise.resolve();
      expect(await h.close()).toBe("ignored");
      held.open();
      await first;
      const expected = stage === "confirm" ? ["confirm"] : ["release", "destroy"];
      expect(h.calls).toEqual(expected);
    },
  );

  it.each(["release", "destroy"] as const)(
    "a failing %s leaves the window and the next request tries again",
    async (stage) => {
      const h = harness(snapshotOf(null));
      let failures = 1;
      const failOnce = async () => {
        if (failures-- > 0) throw new Error(`${stage} failed`);
      };
      if (stage === "release") h.onRelease(failOnce);
      else h.onDestroy(failOnce);
      await expect(h.close()).rejects.toThrow(`${stage} failed`);
      expect(await h.close()).toBe("closed");
      const first = stage === "release" ? ["release"] : ["release", "destroy"];
      expect(h.calls).toEqual([...first, "release", "destroy"]);
    },
  );
});
