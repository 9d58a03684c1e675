// A scriptable transport double for session tests: records every call, lets a test report
// devices, values and drops, and answers control point writes through a trainer model.
import type { BleCallback, BleDevice, BleTransport } from "../ble-transport";
import {
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  SUPPORTED_POWER_RANGE_UUID,
  BATTERY_LEVEL_UUID,
} from "../uuids";

export type Call = { op: string; args: unknown[] };

/** Feature with power target (bit 3) and simulation (bit 13) supported. */
export const FULL_FEATURE = [0x02, 0x40, 0, 0, 0x08, 0x20, 0, 0];
export const RANGE_0_2000_BY_1 = [0, 0, 0xd0, 0x07, 1, 0];

type Behaviour = "ok" | { fail: unknown } | { gate: Promise<void> };

export class FakeTransport implements BleTransport {
  readonly calls: Call[] = [];
  stateWord: string | (() => Promise<string>) = "powered-on";
  readonly reads = new Map<string, number[] | Error>([
    [FITNESS_MACHINE_FEATURE_UUID, FULL_FEATURE],
    [SUPPORTED_POWER_RANGE_UUID, RANGE_0_2000_BY_1],
    [BATTERY_LEVEL_UUID, [80]],
  ]);
  /** Characteristics whose monitor registration throws. */
  readonly failingMonitors = new Set<string>();
  /** Connect outcomes, one per call; "ok" once they run out. */
  readonly connects: Behaviour[] = [];
  startScanFails: unknown = null;
  stopScanFails: unknown = null;
  destroyFails = false;
  /** Answers a control point write with indication bytes, or null for silence. */
  controlPoint: (bytes: number[]) => number[] | null = (bytes) => [0x80, bytes[0]!, 0x01];
  writeFails: ((bytes: number[]) => unknown) | null = null;

  private scanCb: BleCallback<BleDevice> | null = null;
  private readonly monitors = new Map<string, Set<BleCallback<Uint8Array>>>();
  private readonly disconnects = new Map<string, Set<() => void>>();
  private readonly stateListeners = new Set<(w: string) => void>();

  private record(op: string, ...args: unknown[]) {
    this.calls.push({ op, args });
  }

  ops(op?: string): Call[] {
    return op ? this.calls.filter((c) => c.op === op) : this.calls;
  }

  writes(): number[][] {
    return this.ops("write").map((c) => Array.from(c.args[3] as Uint8Array));
  }

  async state() {
    this.record("state");
    return typeof this.stateWord === "string" ? this.stateWord : this.stateWord();
  }
  onStateChange(listener: (w: string) => void) {
    this.stateListeners.add(listener);
    return () => void this.stateListeners.delete(listener);
  }
  async startScan(services: readonly string[], cb: BleCallback<BleDevice>) {
    this.record("startScan", [...services]);
    if (this.startScanFails !== null) throw this.startScanFails;
    this.scanCb = cb;
  }
  async stopScan() {
    this.record("stopScan");
    this.scanCb = null;
    if (this.stopScanFails !== null) throw this.stopScanFails;
  }
  async connect(id: string) {
    this.record("connect", id);
    const b = this.connects.shift() ?? "ok";
    if (b !== "ok" && "gate" in b) await b.gate;
    if (b !== "ok" && "fail" in b) throw b.fail;
  }
  async discoverAll(id: string) {
    this.record("discoverAll", id);
  }
  async cancelConnection(id: string) {
    this.record("cancelConnection", id);
  }
  onDeviceDisconnected(id: string, cb: () => void) {
    const set = this.disconnects.get(id) ?? new Set();
    this.disconnects.set(id, set);
    set.add(cb);
    return () => void set.delete(cb);
  }
  monitor(_id: string, _service: string, characteristic: string, cb: BleCallback<Uint8Array>) {
    if (this.failingMonitors.has(characteristic)) throw new Error("Missing GATT subscription");
    const set = this.monitors.get(characteristic) ?? new Set();
    this.monitors.set(characteristic, set);
    set.add(cb);
    return () => void set.delete(cb);
  }
  async read(id: string, service: string, characteristic: string) {
    this.record("read", id, service, characteristic);
    const value = this.reads.get(characteristic);
    if (value === undefined) throw "ble";
    if (value instanceof Error) throw value;
    return Uint8Array.from(value);
  }
  async write(id: string, service: string, characteristic: string, bytes: Uint8Array) {
    this.record("write", id, service, characteristic, Uint8Array.from(bytes));
    const failure = this.writeFails?.(Array.from(bytes));
    if (failure !== undefined && failure !== null) throw failure;
    if (characteristic !== FITNESS_MACHINE_CONTROL_POINT_UUID) return;
    const answer = this.controlPoint(Array.from(bytes));
    if (answer) queueMicrotask(() => this.notify(FITNESS_MACHINE_CONTROL_POINT_UUID, answer));
  }
  onRestoredPeripherals() {
    return () => {};
  }
  async destroy() {
    this.record("destroy");
    if (this.destroyFails) throw new Error("gone");
  }

  // Driving the session from the test.

  report(device: BleDevice) {
    this.scanCb?.(null, device);
  }
  notify(characteristic: string, bytes: number[] | null, error: unknown = null) {
    for (const cb of [...(this.monitors.get(characteristic) ?? [])]) {
      cb(error, bytes ? Uint8Array.from(bytes) : null);
    }
  }
  drop(id: string) {
    for (const cb of [...(this.disconnects.get(id) ?? [])]) cb();
  }
  adapter(word: string) {
    for (const l of [...this.stateListeners]) l(word);
  }
  monitorCount(characteristic: string): number {
    return this.monitors.get(characteristic)?.size ?? 0;
  }
}
