// Optional diagnostic lines of the BLE session: compact JSON with a fixed key order.

export type BleLogOperation =
  "scan-stop" | "scan-start" | "monitor" | "read" | "write" | "connect" | "disconnect" | "destroy";

export interface BleLogEntry {
  readonly event: string;
  readonly state?: string;
  readonly role?: string;
  readonly operation?: BleLogOperation;
  readonly opcode?: number;
  readonly attempt?: number;
  readonly bucket?: string;
}

const KEY_ORDER = ["event", "state", "role", "operation", "opcode", "attempt", "bucket"] as const;

export function formatBleLogLine(entry: BleLogEntry): string {
  const ordered: Record<string, unknown> = {};
  for (const key of KEY_ORDER) {
    if (entry[key] !== undefined) ordered[key] = entry[key];
  }
  return JSON.stringify(ordered);
}
