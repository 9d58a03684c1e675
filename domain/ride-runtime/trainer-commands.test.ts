import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FITNESS_MACHINE_CONTROL_POINT_UUID, SUPPORTED_POWER_RANGE_UUID } from "../../ftms/uuids";
import { FakeTransport } from "../../ftms/testing/fake-transport";
import { flush, readyTrainer, TRAINER } from "../../ftms/testing/session-setup";
import type { TrainerIntentEffect } from "../engine/engine-types";
import { createTrainerCommands, type TrainerCommandOutcome } from "./trainer-commands";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const FLAT = [0x11, 0, 0, 0, 0, 40, 51];
const SUCCESS = 1;
const NOT_SUPPORTED = 2;
const INVALID_PARAMETER = 3;
const OPERATION_FAILED = 4;
const NOT_PERMITTED = 5;

const target = (targetWatts: number): TrainerIntentEffect => ({
  kind: "trainerIntent",
  intent: "set-target-power",
  targetWatts,
});
const plain = (
  intent: "request-control" | "start-resume" | "stop" | "pause",
): TrainerIntentEffect => ({
  kind: "trainerIntent",
  intent,
});

/** A ready trainer whose control point answers each write from `answers` (by request opcode). */
async function trainer(
  answers: (bytes: number[], nth: number) => number | null = () => SUCCESS,
  transport = new FakeTransport(),
) {
  const setup = await readyTrainer({ transport });
  let nth = 0;
  setup.t.controlPoint = (bytes) => {
    const code = answers(bytes, nth++);
    return code === null ? null : [0x80, bytes[0]!, code];
  };
  return setup;
}

describe("trainer commands on the BLE session", () => {
  it.each<[string, TrainerIntentEffect, number[][]]>([
    ["request-control", plain("request-control"), [[0x00]]],
    ["start-resume", plain("start-resume"), [[0x07]]],
    ["set-target-power", target(200), [[0x05, 200, 0]]],
    ["stop, out of ERG first", plain("stop"), [FLAT, [0x08, 0x01]]],
    ["pause, out of ERG first", plain("pause"), [FLAT, [0x08, 0x02]]],
  ])("%s is written and acknowledged", async (_name, intent, writes) => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.send(intent, 1)).toBe("acknowledged");
    expect(t.writes()).toEqual(writes);
  });

  it("keeps one command in flight: the next is written only after the answer", async () => {
    const { session, t } = await trainer(() => null);
    const commands = createTrainerCommands(session, () => true);
    const first = commands.send(target(150), 1);
    const second = commands.send(target(160), 1);
    await flush();
    expect(t.writes()).toEqual([[0x05, 150, 0]]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x05, SUCCESS]);
    expect(await first).toBe("acknowledged");
    await flush();
    expect(t.writes()).toEqual([
      [0x05, 150, 0],
      [0x05, 160, 0],
    ]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x05, SUCCESS]);
    expect(await second).toBe("acknowledged");
  });

  it.each<
    [
      string,
      (bytes: number[], nth: number) => number | null,
      TrainerIntentEffect,
      TrainerCommandOutcome,
      number[][],
    ]
  >([
    ["a refusal is failed", () => INVALID_PARAMETER, target(200), "failed", [[0x05, 200, 0]]],
    [
      "a pause the trainer cannot do becomes a stop",
      (bytes) => (bytes[0] === 0x08 && bytes[1] === 0x02 ? NOT_SUPPORTED : SUCCESS),
      plain("pause"),
      "acknowledged",
      [FLAT, [0x08, 0x02], [0x08, 0x01]],
    ],
    [
      "a stop whose flat-road request is refused twice is held",
      (bytes) => (bytes[0] === 0x11 ? NOT_PERMITTED : SUCCESS),
      plain("stop"),
      "held",
      // The session asks for control again after the first refusal.
      [FLAT, [0x00], FLAT, [0x08, 0x01]],
    ],
    [
      "a stop refused after leaving ERG is failed",
      (bytes) => (bytes[0] === 0x08 ? INVALID_PARAMETER : SUCCESS),
      plain("stop"),
      "failed",
      [FLAT, [0x08, 0x01]],
    ],
  ])("%s", async (_name, answers, intent, outcome, writes) => {
    const { session, t } = await trainer(answers);
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.send(intent, 1)).toBe(outcome);
    expect(t.writes()).toEqual(writes);
  });

  it("a target off the trainer's 5 W step is failed with nothing written", async () => {
    const transport = new FakeTransport();
    transport.reads.set(SUPPORTED_POWER_RANGE_UUID, [0, 0, 0xd0, 0x07, 5, 0]);
    const { session, t } = await trainer(() => SUCCESS, transport);
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.send(target(203), 1)).toBe("failed");
    expect(t.writes()).toEqual([]);
    expect(await commands.send(target(205), 1)).toBe("acknowledged");
  });

  it("an answer that never comes times out as failed", async () => {
    const { session } = await trainer(() => null);
    const commands = createTrainerCommands(session, () => true);
    const outcome = commands.send(target(200), 1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await outcome).toBe("failed");
  });

  it("a link change between request and answer cancels the command", async () => {
    const { session, t } = await trainer(() => null);
    let linkUp = true;
    session.subscribe((e) => {
      if (e.type === "connection" && e.role === "trainer" && e.status !== "connected")
        linkUp = false;
    });
    const commands = createTrainerCommands(session, () => linkUp);
    const outcome = commands.send(target(200), 1);
    await flush();
    expect(t.writes()).toEqual([[0x05, 200, 0]]);
    t.drop(TRAINER.id);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await outcome).toBe("cancelled");
  });

  it("a generation that moved on while the answer was out cancels, even on success", async () => {
    const { session, t } = await trainer(() => null);
    let generation = 1;
    const commands = createTrainerCommands(session, (_intent, g) => g === generation);
    const outcome = commands.send(target(200), 1);
    await flush();
    generation = 2;
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x05, SUCCESS]);
    expect(await outcome).toBe("cancelled");
  });

  it("a session that throws ends failed while wanted and cancelled once not", async () => {
    const { session } = await trainer();
    await session.teardown();
    let open = true;
    const commands = createTrainerCommands(session, () => open);
    expect(await commands.send(plain("start-resume"), 1)).toBe("failed");
    const pending = commands.send(plain("start-resume"), 1);
    open = false;
    expect(await pending).toBe("cancelled");
  });

  it("the gate is read at the command's turn, not when it is sent", async () => {
    const { session, t } = await trainer();
    let open = false;
    const gate = vi.fn(() => open);
    const commands = createTrainerCommands(session, gate);
    const outcome = commands.send(target(200), 1);
    expect(gate).not.toHaveBeenCalled();
    open = true;
    expect(await outcome).toBe("acknowledged");
    expect(t.writes()).toEqual([[0x05, 200, 0]]);
  });

  it("a queued command whose gate closed before its turn is cancelled unwritten", async () => {
    const { session, t } = await trainer(() => null);
    let riding = true;
    const commands = createTrainerCommands(
      session,
      (intent) => intent.intent !== "set-target-power" || riding,
    );
    const pause = commands.send(plain("start-resume"), 1);
    const queued = commands.send(target(180), 1);
    await flush();
    riding = false;
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x07, SUCCESS]);
    expect(await pause).toBe("acknowledged");
    expect(await queued).toBe("cancelled");
    expect(t.writes()).toEqual([[0x07]]);
  });

  it("invalidate cancels a target waiting behind a pause, unwritten", async () => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    const pause = commands.send(plain("pause"), 1);
    const waiting = commands.send(target(200), 1);
    commands.invalidate();
    expect(await pause).toBe("cancelled");
    expect(await waiting).toBe("cancelled");
    expect(t.writes()).toEqual([]);
  });

  it("an equal target in flight is written once; after invalidate, or on another generation, again", async () => {
    const { session, t } = await trainer(() => null);
    const commands = createTrainerCommands(session, () => true);
    const first = commands.send(target(200), 1);
    const same = commands.send(target(200), 1);
    expect(same).toBe(first);
    await flush();
    expect(t.writes()).toEqual([[0x05, 200, 0]]);
    const otherGeneration = commands.send(target(200), 2);
    expect(otherGeneration).not.toBe(first);
    commands.invalidate();
    const again = commands.send(target(200), 1);
    expect(again).not.toBe(first);
    for (let i = 0; i < 2; i++) {
      t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0x05, SUCCESS]);
      await flush();
    }
    expect([await first, await otherGeneration, await again]).toEqual([
      "cancelled",
      "cancelled",
      "acknowledged",
    ]);
    // The first was on the wire when invalidated; the second never went; the third did.
    expect(t.writes()).toEqual([
      [0x05, 200, 0],
      [0x05, 200, 0],
    ]);
  });

  it("once a target has been answered the same target is written again", async () => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    await commands.send(target(200), 1);
    await commands.send(target(200), 1);
    expect(t.writes()).toHaveLength(2);
  });

  it("reports each outcome before the next command is written", async () => {
    const { session, t } = await trainer();
    const trail: string[] = [];
    const commands = createTrainerCommands(
      session,
      () => true,
      (intent, outcome, generation) => {
        trail.push(`${intent.intent}:${outcome}:${generation} after ${t.writes().length} writes`);
        throw new Error("ignored");
      },
    );
    commands.send(plain("start-resume"), 3);
    await commands.send(target(150), 3);
    expect(trail).toEqual([
      "start-resume:acknowledged:3 after 1 writes",
      "set-target-power:acknowledged:3 after 2 writes",
    ]);
  });

  it("drain waits for commands queued while it waited", async () => {
    const { session } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    const outcomes: string[] = [];
    void commands.send(plain("start-resume"), 1).then((o) => {
      outcomes.push(o);
      void commands.send(target(100), 1).then((p) => outcomes.push(p));
    });
    await commands.drain();
    expect(outcomes).toEqual(["acknowledged", "acknowledged"]);
  });
});

describe("road grades", () => {
  it("a grade outside -4..6 % is failed unwritten", async () => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.road(6.5, false, () => true)).toBe("failed");
    expect(await commands.road(NaN, false, () => true)).toBe("failed");
    expect(t.writes()).toEqual([]);
  });

  it("with start: start-resume then the simulation request", async () => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.road(-2.5, true, () => true)).toBe("acknowledged");
    expect(t.writes()).toEqual([[0x07], [0x11, 0, 0, 0x06, 0xff, 40, 51]]);
  });

  it("a failed start-resume stops before the simulation request", async () => {
    const { session, t } = await trainer((bytes) =>
      bytes[0] === 0x07 ? OPERATION_FAILED : SUCCESS,
    );
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.road(3, true, () => true)).toBe("failed");
    expect(t.writes()).toEqual([[0x07]]);
  });

  it("a trainer without simulation support is failed", async () => {
    const transport = new FakeTransport();
    transport.reads.set("00002acc-0000-1000-8000-00805f9b34fb", [0x02, 0x40, 0, 0, 0x08, 0, 0, 0]);
    const { session, t } = await trainer(() => SUCCESS, transport);
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.road(1, false, () => true)).toBe("failed");
    expect(t.writes()).toEqual([]);
  });

  it("is cancelled once no longer wanted, and invalidate cancels it too", async () => {
    const { session, t } = await trainer();
    const commands = createTrainerCommands(session, () => true);
    expect(await commands.road(2, false, () => false)).toBe("cancelled");
    const pending = commands.road(2, false, () => true);
    commands.invalidate();
    expect(await pending).toBe("cancelled");
    expect(t.writes()).toEqual([]);
  });
});
