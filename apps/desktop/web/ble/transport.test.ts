import { describe, expect, it, vi } from "vitest";
import { ChannelRegistry, type Channel, type CommandArgs, type HostBridge } from "../host/bridge";
import { createTransport, transport, type BleRequest } from "./transport";

const ID = "a".repeat(64);
const OTHER = "b".repeat(64);
const CP = "00002ad9-0000-1000-8000-00805f9b34fb";
const IBD = "00002ad2-0000-1000-8000-00805f9b34fb";
const FTMS = "00001826-0000-1000-8000-00805f9b34fb";
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

type Answer = (request: BleRequest) => unknown;

/** A host double: records requests, answers through a per-op handler, pushes messages. */
function fakeHost(answers: Record<string, Answer> = {}) {
  const requests: BleRequest[] = [];
  let push: (message: unknown) => void = () => {};
  const call = vi.fn(async (request: BleRequest) => {
    requests.push(request);
    const answer = answers[request.op];
    return answer ? answer(request) : null;
  });
  const t = transport(call, (onMessage) => (push = onMessage));
  const last = (op: string) => [...requests].reverse().find((r) => r.op === op)!;
  return { t, call, requests, send: (m: unknown) => push(m), last };
}

async function connected(answers: Record<string, Answer> = {}) {
  const host = fakeHost({ discover: () => [CP, IBD], ...answers });
  await host.t.connect(ID);
  await host.t.discoverAll(ID);
  const token = host.last("connect").link as string;
  return { ...host, token };
}

describe("transport requests", () => {
  it("sends each operation with the link's token", async () => {
    const host = await connected({ read: () => [1, 2, 3] });
    expect(host.token).toMatch(UUID_V4);
    expect(host.last("discover")).toEqual({ op: "discover", id: ID, link: host.token });
    await expect(host.t.read(ID, FTMS, IBD)).resolves.toEqual(Uint8Array.of(1, 2, 3));
    await host.t.write(ID, FTMS, CP, Uint8Array.of(5, 200, 0));
    expect(host.last("write")).toEqual({
      op: "write",
      id: ID,
      link: host.token,
      service: FTMS,
      characteristic: CP,
      bytes: [5, 200, 0],
    });
    await host.t.cancelConnection(ID);
    expect(host.last("disconnect")).toEqual({ op: "disconnect", id: ID, link: host.token });
  });

  it("passes host rejections through as the bare kind", async () => {
    let connects = 0;
    const host = fakeHost({
      state: () => Promise.reject("ble"),
      connect: () => (connects++ === 0 ? Promise.reject("busy") : null),
    });
    await expect(host.t.state()).rejects.toBe("ble");
    await expect(host.t.connect(ID)).rejects.toBe("busy");
    // A failed connect leaves no link behind.
    expect(() => host.t.onDeviceDisconnected(ID, () => {})).toThrow("No active link");
    await host.t.connect(ID);
  });

  it("refuses a second connect to the same id, and takes a new token after cancel", async () => {
    const host = fakeHost();
    await host.t.connect(ID);
    const first = host.last("connect").link;
    await expect(host.t.connect(ID)).rejects.toThrow("Connection unavailable");
    await host.t.cancelConnection(ID);
    await host.t.connect(ID);
    expect(host.last("connect").link).not.toBe(first);
  });

  it("cancelConnection without a link sends nothing", async () => {
    const host = fakeHost();
    await host.t.cancelConnection(ID);
    expect(host.requests).toEqual([]);
  });

  it.each([
    ["no link", () => fakeHost(), "read"],
    ["no link", () => fakeHost(), "write"],
    ["no link", () => fakeHost(), "discoverAll"],
  ] as const)("%s: %s throws No active link", async (_n, make, op) => {
    const { t } = make();
    const run = {
      read: () => t.read(ID, FTMS, IBD),
      write: () => t.write(ID, FTMS, CP, Uint8Array.of(0)),
      discoverAll: () => t.discoverAll(ID),
    }[op];
    await expect(run()).rejects.toThrow("No active link");
  });

  it("monitor needs a characteristic that discover reported", async () => {
    const host = await connected();
    expect(() =>
      host.t.monitor(ID, FTMS, "00002ada-0000-1000-8000-00805f9b34fb", () => {}),
    ).toThrow("Missing GATT subscription");
    expect(() => host.t.monitor(OTHER, FTMS, CP, () => {})).toThrow("No active link");
  });
});

describe("link replaced while an answer was pending", () => {
  it.each(["read", "write", "discover"] as const)("%s ends with No active link", async (op) => {
    let gated = false;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const answerOf = { read: [1], write: null, discover: [CP] }[op];
    const answer = async () => {
      if (gated) await gate;
      return answerOf;
    };
    const host = await connected({ [op]: answer });
    gated = true;
    const pending = {
      read: () => host.t.read(ID, FTMS, IBD),
      write: () => host.t.write(ID, FTMS, CP, Uint8Array.of(0)),
      discover: () => host.t.discoverAll(ID),
    }[op]();
    await host.t.cancelConnection(ID);
    await host.t.connect(ID);
    release();
    await expect(pending).rejects.toThrow("No active link");
  });

  it("connect dropped before its answer ends with No active link and leaves no link", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const host = fakeHost({ connect: () => gate.then(() => null) });
    const pending = host.t.connect(ID);
    host.send({ kind: "disconnected", id: ID, link: host.last("connect").link });
    release();
    await expect(pending).rejects.toThrow("No active link");
    expect(() => host.t.onDeviceDisconnected(ID, () => {})).toThrow("No active link");
  });
});

describe("message routing", () => {
  it("delivers values of the current link and registered characteristic only", async () => {
    const host = await connected();
    const values: number[][] = [];
    host.t.monitor(ID, FTMS, CP, (_e, v) => values.push(Array.from(v!)));
    host.send({ kind: "value", id: ID, link: host.token, characteristic: CP, bytes: [0x80, 5, 1] });
    host.send({ kind: "value", id: ID, link: "stale", characteristic: CP, bytes: [9] });
    host.send({ kind: "value", id: ID, link: host.token, characteristic: IBD, bytes: [8] });
    host.send({ kind: "value", id: OTHER, link: host.token, characteristic: CP, bytes: [7] });
    expect(values).toEqual([[0x80, 5, 1]]);
  });

  it("an unsubscribed monitor receives nothing more", async () => {
    const host = await connected();
    const seen = vi.fn();
    const off = host.t.monitor(ID, FTMS, IBD, seen);
    off();
    host.send({ kind: "value", id: ID, link: host.token, characteristic: IBD, bytes: [1, 0] });
    expect(seen).not.toHaveBeenCalled();
  });

  it("a disconnect of the current token removes the link; a stale one is ignored", async () => {
    const host = await connected();
    const dropped = vi.fn();
    host.t.onDeviceDisconnected(ID, dropped);
    host.send({ kind: "disconnected", id: ID, link: "old-token" });
    expect(dropped).not.toHaveBeenCalled();
    host.send({ kind: "disconnected", id: ID, link: host.token });
    expect(dropped).toHaveBeenCalledTimes(1);
    await expect(host.t.read(ID, FTMS, IBD)).rejects.toThrow("No active link");
    // The id can connect again.
    await host.t.connect(ID);
  });

  it("candidates reach the current scan only", async () => {
    const host = fakeHost();
    const first = vi.fn();
    const second = vi.fn();
    await host.t.startScan([FTMS], first);
    const firstToken = host.last("scan").scan;
    expect(host.last("scan")).toEqual({ op: "scan", service: FTMS, scan: firstToken });
    await host.t.startScan([FTMS], second);
    const secondToken = host.last("scan").scan;
    const device = { id: ID, serviceUuids: [FTMS], name: "Bike" };
    host.send({ kind: "candidate", scan: firstToken, device });
    host.send({ kind: "candidate", scan: secondToken, device });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(null, device);
    await host.t.stopScan();
    expect(host.last("stopScan")).toEqual({ op: "stopScan", scan: secondToken });
    host.send({ kind: "candidate", scan: secondToken, device });
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("stopScan without a scan sends nothing", async () => {
    const host = fakeHost();
    await host.t.stopScan();
    expect(host.requests).toEqual([]);
  });

  it.each([[[]], [[FTMS, "0000180d-0000-1000-8000-00805f9b34fb"]]])(
    "startScan with %j refuses",
    async (services) => {
      const host = fakeHost();
      await expect(host.t.startScan(services, () => {})).rejects.toThrow(
        "Expected a live adapter and one service",
      );
      expect(host.requests).toEqual([]);
    },
  );

  it("a failed scan start clears the scan only while it is still current", async () => {
    let failNext: (() => void) | null = null;
    const host = fakeHost({
      scan: () =>
        new Promise((_r, reject) => {
          failNext = () => reject("ble");
        }),
    });
    const late = vi.fn();
    const pending = host.t.startScan([FTMS], late);
    const failFirst = failNext!;
    const firstToken = host.last("scan").scan;
    const current = vi.fn();
    const second = host.t.startScan([FTMS], current);
    const secondToken = host.last("scan").scan;
    failFirst();
    await expect(pending).rejects.toBe("ble");
    host.send({ kind: "candidate", scan: secondToken, device: { id: ID } });
    expect(current).toHaveBeenCalledTimes(1);
    failNext!();
    await expect(second).rejects.toBe("ble");
    host.send({ kind: "candidate", scan: secondToken, device: { id: ID } });
    host.send({ kind: "candidate", scan: firstToken, device: { id: ID } });
    expect(current).toHaveBeenCalledTimes(1);
    expect(late).not.toHaveBeenCalled();
  });
});

describe("adapter state", () => {
  it("state messages reach every listener", async () => {
    const host = fakeHost({ state: () => "powered-on" });
    const a = vi.fn();
    const b = vi.fn();
    host.t.onStateChange(a);
    const offB = host.t.onStateChange(b);
    await Promise.resolve();
    await Promise.resolve();
    offB();
    host.send({ kind: "state", state: "powered-off" });
    expect(a.mock.calls).toEqual([["powered-on"], ["powered-off"]]);
    expect(b.mock.calls).toEqual([["powered-on"]]);
  });

  it("a rejected first answer counts as unsupported", async () => {
    const host = fakeHost({ state: () => Promise.reject("ble") });
    const listener = vi.fn();
    host.t.onStateChange(listener);
    await vi.waitFor(() => expect(listener).toHaveBeenCalledWith("unsupported"));
  });

  it("a state message before the first answer wins over it", async () => {
    let answer!: (word: string) => void;
    const host = fakeHost({ state: () => new Promise((r) => (answer = r)) });
    const listener = vi.fn();
    host.t.onStateChange(listener);
    host.send({ kind: "state", state: "powered-off" });
    answer("powered-on");
    await new Promise((r) => setTimeout(r, 0));
    expect(listener.mock.calls).toEqual([["powered-off"]]);
  });

  it("a listener removed before the first answer gets nothing", async () => {
    let answer!: (word: string) => void;
    const host = fakeHost({ state: () => new Promise((r) => (answer = r)) });
    const listener = vi.fn();
    host.t.onStateChange(listener)();
    answer("powered-on");
    await new Promise((r) => setTimeout(r, 0));
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("destroy", () => {
  it("sends one close, routes nothing afterwards, and refuses link operations", async () => {
    const host = await connected({ close: () => Promise.reject("cancelled") });
    const values = vi.fn();
    const states = vi.fn();
    const drops = vi.fn();
    host.t.monitor(ID, FTMS, IBD, values);
    host.t.onDeviceDisconnected(ID, drops);
    host.t.onStateChange(states);
    await host.t.destroy();
    await host.t.destroy();
    expect(host.requests.filter((r) => r.op === "close")).toEqual([{ op: "close" }]);
    host.send({ kind: "value", id: ID, link: host.token, characteristic: IBD, bytes: [1, 0] });
    host.send({ kind: "disconnected", id: ID, link: host.token });
    host.send({ kind: "state", state: "powered-off" });
    expect(values).not.toHaveBeenCalled();
    expect(drops).not.toHaveBeenCalled();
    expect(states).not.toHaveBeenCalledWith("powered-off");
    await expect(host.t.read(ID, FTMS, IBD)).rejects.toThrow("No active link");
    await expect(host.t.connect(OTHER)).rejects.toThrow("Connection unavailable");
    await expect(host.t.startScan([FTMS], () => {})).rejects.toThrow(
      "Expected a live adapter and one service",
    );
    expect(() => host.t.onDeviceDisconnected(ID, () => {})).toThrow("No active link");
  });
});

describe("createTransport", () => {
  it("opens the bridge with an owner token and its channel, then speaks as that owner", async () => {
    const invoked: [string, CommandArgs | undefined][] = [];
    let channel!: Channel<unknown>;
    const bridge: HostBridge = {
      invoke: async (command, args) => {
        invoked.push([command, args]);
        return command === "ble_operation" ? "powered-on" : null;
      },
      createChannel<T>() {
        channel = {
          id: 7,
          onmessage: null,
          toJSON: () => ({ __channel: 7 }),
          close: () => {},
        } as Channel<unknown>;
        return channel as Channel<T>;
      },
    };
    const t = await createTransport(bridge);
    const [command, args] = invoked[0]!;
    expect(command).toBe("ble_open");
    expect(args!.owner).toMatch(UUID_V4);
    expect(args!.events).toBe(channel);
    await expect(t.state()).resolves.toBe("powered-on");
    expect(invoked[1]).toEqual(["ble_operation", { owner: args!.owner, request: { op: "state" } }]);
    const listener = vi.fn();
    t.onStateChange(listener);
    channel.onmessage!({ kind: "state", state: "powered-off" });
    expect(listener).toHaveBeenCalledWith("powered-off");
  });

  const registered = (openAnswer: () => unknown) => {
    const registry = new ChannelRegistry(() => {});
    const forget = vi.spyOn(registry, "forget");
    const bridge: HostBridge = {
      invoke: async (command) => (command === "ble_open" ? openAnswer() : null),
      createChannel: <T>() => registry.create<T>(),
    };
    return { bridge, forget };
  };

  it("removes its channel from the registry when destroyed, once", async () => {
    const { bridge, forget } = registered(() => null);
    const t = await createTransport(bridge);
    expect(forget).not.toHaveBeenCalled();
    await t.destroy();
    await t.destroy();
    expect(forget.mock.calls).toEqual([[1]]);
  });

  it("removes its channel when the host refuses to open, and passes the refusal on", async () => {
    const { bridge, forget } = registered(() => {
      throw "ble";
    });
    await expect(createTransport(bridge)).rejects.toBe("ble");
    expect(forget.mock.calls).toEqual([[1]]);
  });
});
