import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  encodeFlatRoadSimulation,
  encodeRequestControl,
  encodeSetTargetPower,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  leaveErg,
  releaseTrainer,
  settleReleases,
  trackRelease,
  type ControlCommand,
} from "./index";
import { FakeTransport } from "./testing/fake-transport";
import { flush, readyTrainer, setup, TRAINER } from "./testing/session-setup";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const power = (w: number): ControlCommand => {
  const r = encodeSetTargetPower(w, {
    minimumWatts: 0,
    maximumWatts: 2000,
    minimumIncrementWatts: 1,
  });
  if (!r.ok) throw new Error("bad watts");
  return { bytes: r.value, opcode: 5 };
};
const requestControl: ControlCommand = { bytes: encodeRequestControl(), opcode: 0 };
const CNP = 5;

describe("control queue", () => {
  it("keeps one request in flight and answers each with its indication", async () => {
    const { session, t, ofType } = await readyTrainer();
    t.controlPoint = () => null;
    const a = session.submitControl(power(100));
    const b = session.submitControl(power(150));
    await flush();
    expect(t.writes()).toEqual([[5, 100, 0]]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, 1]);
    await expect(a).resolves.toEqual({ kind: "indication", requestOpcode: 5, result: "success" });
    await flush();
    expect(t.writes()).toEqual([
      [5, 100, 0],
      [5, 150, 0],
    ]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, 3]);
    await expect(b).resolves.toEqual({
      kind: "indication",
      requestOpcode: 5,
      result: "invalid-parameter",
    });
    expect(ofType("control-result").map((e) => e.outcome.kind)).toEqual([
      "indication",
      "indication",
    ]);
  });

  it("an indication for another opcode or a malformed one is ignored; 5,000 ms of silence times out", async () => {
    const { session, t, ofType } = await readyTrainer();
    t.controlPoint = () => null;
    const pending = session.submitControl(power(100));
    await flush();
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 7, 1]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x81, 5, 1]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, 1, 0]);
    await vi.advanceTimersByTimeAsync(4999);
    expect(ofType("control-result")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(pending).resolves.toEqual({ kind: "timeout", requestOpcode: 5 });
    expect(ofType("control-result")).toEqual([
      { type: "control-result", outcome: { kind: "timeout", requestOpcode: 5 } },
    ]);
    expect(session.state().trainer).toBe("ready");
  });

  it("two refusals within 5,000 ms add one automatic request for control, at the front", async () => {
    const { session, t } = await readyTrainer();
    t.controlPoint = () => null;
    const first = session.submitControl(power(100));
    const second = session.submitControl(power(110));
    const third = session.submitControl(power(120));
    await flush();
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, CNP]);
    await first;
    await flush();
    // The automatic request jumps ahead of the queued ones.
    expect(t.writes()).toEqual([[5, 100, 0], [0]]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 0, 1]);
    await flush();
    expect(t.writes().at(-1)).toEqual([5, 110, 0]);
    vi.advanceTimersByTime(1000);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, CNP]);
    await second;
    await flush();
    expect(t.writes().at(-1)).toEqual([5, 120, 0]);
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, [0x80, 5, 1]);
    await third;
    expect(t.writes().filter((w) => w.length === 1)).toEqual([[0]]);
  });

  it("refusals 5,000 ms apart each add a request; an automatic request's own refusal adds none", async () => {
    const { session, t } = await readyTrainer();
    t.controlPoint = (bytes) => [0x80, bytes[0]!, CNP];
    await session.submitControl(power(100));
    await flush();
    expect(t.writes()).toEqual([[5, 100, 0], [0]]);
    vi.advanceTimersByTime(5000);
    await session.submitControl(power(100));
    await flush();
    expect(t.writes()).toEqual([[5, 100, 0], [0], [5, 100, 0], [0]]);
    await vi.advanceTimersByTimeAsync(20000);
    expect(t.writes()).toHaveLength(4);
  });

  it("a user's own request for control that is refused adds an automatic one", async () => {
    const { session, t } = await readyTrainer();
    t.controlPoint = (bytes) => [0x80, bytes[0]!, CNP];
    await session.submitControl(requestControl);
    await flush();
    expect(t.writes()).toEqual([[0], [0]]);
  });

  it("a write failure rejects that request and the next one is sent", async () => {
    const { session, t, logs } = await readyTrainer();
    t.writeFails = (bytes) => (bytes[1] === 100 ? "invalid" : null);
    const failing = session.submitControl(power(100));
    const next = session.submitControl(power(150));
    await expect(failing).rejects.toBe("invalid");
    await expect(next).resolves.toMatchObject({ result: "success" });
    expect(logs).toContainEqual({
      event: "operation-error",
      operation: "write",
      role: "trainer",
      opcode: 5,
    });
    await vi.advanceTimersByTimeAsync(10000);
  });

  it.each([
    ["opcode 21", { bytes: Uint8Array.of(21), opcode: 21 }, "unknown control point request opcode"],
    ["opcode -1", { bytes: Uint8Array.of(0), opcode: -1 }, "unknown control point request opcode"],
    [
      "bytes not a byte array",
      { bytes: [0], opcode: 0 } as unknown as ControlCommand,
      "Invalid control command.",
    ],
  ])("%s is refused and the queue goes on", async (_n, command, text) => {
    const { session } = await readyTrainer();
    await expect(session.submitControl(command)).rejects.toThrow(text);
    await expect(session.submitControl(power(100))).resolves.toMatchObject({ result: "success" });
  });

  it("is refused while the trainer is not ready, or without a control point", async () => {
    const t = new FakeTransport();
    let open!: () => void;
    t.connects.push({ gate: new Promise<void>((r) => (open = r)) });
    const { session } = setup({ transport: t });
    await expect(session.submitControl(power(100))).rejects.toThrow("Trainer is not ready.");
    const connecting = session.connectTrainer(TRAINER);
    await flush();
    await expect(session.submitControl(power(100))).rejects.toThrow("Trainer is not ready.");
    open();
    await connecting;
    const noCp = new FakeTransport();
    noCp.failingMonitors.add(FITNESS_MACHINE_CONTROL_POINT_UUID);
    const other = setup({ transport: noCp });
    await other.session.connectTrainer(TRAINER);
    await expect(other.session.submitControl(power(100))).rejects.toThrow(
      "FTMS control point is unavailable.",
    );
  });

  it("a control point error marks it unavailable and reports the capabilities again", async () => {
    const { session, t, ofType } = await readyTrainer();
    t.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, []);
    expect(ofType("trainer-capabilities").at(-1)!.capabilities.startBlockedReason).toBe(
      "control-point-unavailable",
    );
    await expect(session.submitControl(power(100))).rejects.toThrow(
      "FTMS control point is unavailable.",
    );
  });

  it("a drop fails the request in flight and the queued ones", async () => {
    const { session, t } = await readyTrainer();
    t.controlPoint = () => null;
    const inFlight = session.submitControl(power(100));
    const queued = session.submitControl(power(110));
    await flush();
    t.drop(TRAINER.id);
    const text = "Trainer disconnected before control completed.";
    await expect(inFlight).rejects.toThrow(text);
    await expect(queued).rejects.toThrow(text);
    await vi.advanceTimersByTimeAsync(1000);
    // After the reconnect a new request runs from a clean machine.
    t.controlPoint = (bytes) => [0x80, bytes[0]!, 1];
    await expect(session.submitControl(power(120))).resolves.toMatchObject({ result: "success" });
  });
});

describe("release helpers", () => {
  const noSimulation = [0x02, 0x40, 0, 0, 0x08, 0x00, 0, 0];

  it.each([
    ["success", [1], true, 1],
    ["operation failed still counts", [4], true, 1],
    ["op not supported still counts", [2], true, 1],
    ["refused then accepted", [CNP, 1], true, 2],
    ["refused twice", [CNP, CNP], false, 2],
  ])("leaveErg: %s", async (_n, results, expected, flatRoads) => {
    const { session, t } = await readyTrainer();
    const answers = [...results];
    t.controlPoint = (bytes) =>
      bytes[0] === 0x11 ? [0x80, 0x11, answers.shift()!] : [0x80, bytes[0]!, 1];
    await expect(leaveErg(session)).resolves.toBe(expected);
    const written = t.writes().filter((w) => w[0] === 0x11);
    expect(written).toHaveLength(flatRoads);
    expect(written[0]).toEqual(Array.from(encodeFlatRoadSimulation()));
  });

  it("leaveErg without simulation support answers true and writes nothing", async () => {
    const t = new FakeTransport();
    t.reads.set(FITNESS_MACHINE_FEATURE_UUID, noSimulation);
    const { session } = setup({ transport: t });
    await session.connectTrainer(TRAINER);
    await expect(leaveErg(session)).resolves.toBe(true);
    expect(t.writes()).toEqual([]);
  });

  it("leaveErg answers false on a time-out and when a request throws", async () => {
    const { session, t } = await readyTrainer();
    t.controlPoint = () => null;
    const timedOut = leaveErg(session);
    await vi.advanceTimersByTimeAsync(5000);
    await expect(timedOut).resolves.toBe(false);
    t.writeFails = () => "ble";
    await expect(leaveErg(session)).resolves.toBe(false);
  });

  it.each([
    ["everything succeeds", {}, true],
    ["request control refused", { 0: CNP }, false],
    ["stop fails", { 8: 4 }, false],
    ["simulation refused twice", { 0x11: CNP }, false],
  ] as const)("releaseTrainer: %s", async (_n, results, expected) => {
    const { session, t } = await readyTrainer();
    const table = results as Record<number, number>;
    t.controlPoint = (bytes) => [0x80, bytes[0]!, table[bytes[0]!] ?? 1];
    await expect(releaseTrainer(session)).resolves.toBe(expected);
    // Request control first, then out of ERG, then Stop.
    const order = t.writes().map((w) => w[0]);
    expect(order.filter((op) => op !== 0).at(-1)).toBe(8);
    expect(order[0]).toBe(0);
  });

  it("releaseTrainer answers false when the trainer is gone", async () => {
    const { session } = setup();
    await expect(releaseTrainer(session)).resolves.toBe(false);
  });

  it("releaseControlSafely leaves ERG, then stops, and answers the Stop outcome", async () => {
    const { session, t } = await readyTrainer();
    await expect(session.releaseControlSafely()).resolves.toEqual({
      kind: "indication",
      requestOpcode: 8,
      result: "success",
    });
    expect(t.writes()).toEqual([Array.from(encodeFlatRoadSimulation()), [8, 1]]);
  });

  it("settleReleases waits for failed releases too", async () => {
    const { session } = setup();
    let fail!: (e: unknown) => void;
    let succeed!: () => void;
    const failing = trackRelease(session, new Promise((_r, reject) => (fail = reject)));
    failing.catch(() => {});
    trackRelease(session, new Promise<void>((r) => (succeed = r)));
    let settled = false;
    const waiting = settleReleases(session).then(() => (settled = true));
    succeed();
    await flush();
    expect(settled).toBe(false);
    fail(new Error("x"));
    await waiting;
    expect(settled).toBe(true);
    await expect(settleReleases(setup().session)).resolves.toBeUndefined();
  });
});
