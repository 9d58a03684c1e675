// The real Bluetooth bridge in the headless host, over the simulated trainer: one ride's
// worth of calls from the page's side.
import { describe, expect, it } from "vitest";
import { harnessAvailable, startHarness } from "./support/harness";

type BleMessage = {
  kind: string;
  scan?: string;
  id?: string;
  link?: string;
  characteristic?: string;
  bytes?: number[];
  device?: { id: string; serviceUuids: string[]; name?: string };
};

const base = (short: string) => `0000${short}-0000-1000-8000-00805f9b34fb`;
const FTMS = base("1826");
const CONTROL_POINT = base("2ad9");
const INDOOR_BIKE_DATA = base("2ad2");
const OWNER = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b";
const SCAN = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const LINK = "11111111-1111-4111-8111-111111111111";

function waitFor(
  messages: BleMessage[],
  match: (m: BleMessage) => boolean,
  timeoutMs = 5000,
): Promise<BleMessage> {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      const found = messages.find(match);
      if (found) return resolve(found);
      if (Date.now() - started > timeoutMs) return reject(new Error("no such message"));
      setTimeout(poll, 10);
    };
    poll();
  });
}

describe.runIf(harnessAvailable())("Bluetooth bridge through the headless host", () => {
  it("scans, connects, controls the simulated trainer and closes", async () => {
    const host = await startHarness({ args: ["--sim", "needs-request-control"] });
    const messages: BleMessage[] = [];
    const events = host.createChannel<BleMessage>();
    events.onmessage = (m) => messages.push(m);
    const op = (request: Record<string, unknown>) =>
      host.invoke("ble_operation", { owner: OWNER, request });

    await expect(host.invoke("ble_open", { owner: OWNER, events })).resolves.toBeNull();
    await expect(op({ op: "state" })).resolves.toBe("powered-on");
    await expect(op({ op: "scan", service: FTMS, scan: SCAN })).resolves.toBeNull();
    const candidate = await waitFor(messages, (m) => m.kind === "candidate");
    expect(candidate.scan).toBe(SCAN);
    expect(candidate.device?.serviceUuids).toEqual([FTMS]);
    expect(candidate.device?.id).toMatch(/^[0-9a-f]{64}$/);
    const id = candidate.device!.id;
    await expect(op({ op: "stopScan", scan: SCAN })).resolves.toBeNull();

    await expect(op({ op: "connect", id, link: LINK })).resolves.toBeNull();
    const subscribed = (await op({ op: "discover", id, link: LINK })) as string[];
    expect(subscribed).toContain(CONTROL_POINT);
    expect(subscribed).toContain(INDOOR_BIKE_DATA);
    const feature = (await op({
      op: "read",
      id,
      link: LINK,
      service: FTMS,
      characteristic: base("2acc"),
    })) as number[];
    expect(feature).toHaveLength(8);

    const write = (bytes: number[]) =>
      op({ op: "write", id, link: LINK, service: FTMS, characteristic: CONTROL_POINT, bytes });
    const indication = (opcode: number) =>
      waitFor(
        messages,
        (m) => m.kind === "value" && m.characteristic === CONTROL_POINT && m.bytes?.[1] === opcode,
      );
    await expect(write([0x05, 200, 0])).resolves.toBeNull();
    expect((await indication(0x05)).bytes).toEqual([0x80, 0x05, 5]); // control not permitted yet
    await expect(write([0x00])).resolves.toBeNull();
    expect((await indication(0x00)).bytes).toEqual([0x80, 0x00, 1]);
    messages.length = 0;
    await expect(write([0x05, 200, 0])).resolves.toBeNull();
    expect((await indication(0x05)).bytes).toEqual([0x80, 0x05, 1]);
    const telemetry = await waitFor(
      messages,
      (m) => m.kind === "value" && m.characteristic === INDOOR_BIKE_DATA,
    );
    expect(telemetry.link).toBe(LINK);
    await expect(write([0x05, 0x00, 0x80])).rejects.toBe("invalid");

    await expect(op({ op: "close" })).resolves.toBeNull();
    await expect(op({ op: "state" })).rejects.toBe("cancelled");
    expect(await host.close()).toBe(0);
  }, 20000);

  it("reconnects a remembered trainer through the host's fallback scan", async () => {
    const host = await startHarness({ args: ["--sim", "happy-ride"] });
    const messages: BleMessage[] = [];
    const events = host.createChannel<BleMessage>();
    events.onmessage = (m) => messages.push(m);
    const op = (request: Record<string, unknown>) =>
      host.invoke("ble_operation", { owner: OWNER, request });
    await host.invoke("ble_open", { owner: OWNER, events });
    await op({ op: "scan", service: FTMS, scan: SCAN });
    const id = (await waitFor(messages, (m) => m.kind === "candidate")).device!.id;
    await op({ op: "close" });

    // A new host knows nothing yet: connect finds the device by scanning on its own.
    const fresh = await startHarness({ args: ["--sim", "happy-ride"] });
    const freshEvents = fresh.createChannel<BleMessage>();
    const seen: BleMessage[] = [];
    freshEvents.onmessage = (m) => seen.push(m);
    await fresh.invoke("ble_open", { owner: OWNER, events: freshEvents });
    await expect(
      fresh.invoke("ble_operation", { owner: OWNER, request: { op: "connect", id, link: LINK } }),
    ).resolves.toBeNull();
    expect(seen.filter((m) => m.kind === "candidate")).toEqual([]);
    expect(await fresh.close()).toBe(0);
    expect(await host.close()).toBe(0);
  }, 20000);
});
