// The remembered trainer: the local document "device-choice" in the rider's partition.
import type { RememberedDevicePort } from "../../../../ftms/ble-transport";

export const DEVICE_CHOICE_DOCUMENT = "device-choice";

/** The part of the rider's partition store this port needs: one document's payload. */
export interface PartitionDocumentPort {
  /** The payload, or undefined when the document does not exist. */
  read(name: string): Promise<unknown>;
  write(name: string, payload: unknown): Promise<void>;
  clear(name: string): Promise<void>;
}

export interface DeviceChoice {
  readonly id: string;
  readonly label: string;
  readonly savedAtWallMs: number;
}

/** Strict: exactly the three keys, of their types. */
export function parseDeviceChoice(payload: unknown): DeviceChoice | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const p = payload as Record<string, unknown>;
  const keys = Object.keys(p).sort();
  if (keys.join(",") !== "id,label,savedAtWallMs") return null;
  if (typeof p.id !== "string" || typeof p.label !== "string") return null;
  const at = p.savedAtWallMs;
  if (typeof at !== "number" || !Number.isSafeInteger(at) || at < 0) return null;
  return { id: p.id, label: p.label, savedAtWallMs: at };
}

function requireLocal(scope: string): void {
  if (scope !== "local") throw new Error("Device choice requires local scope.");
}

export function createRememberedDevicePort(
  partition: PartitionDocumentPort,
  wallNow: () => number,
): RememberedDevicePort {
  return {
    async load(scope) {
      requireLocal(scope);
      let payload: unknown;
      try {
        payload = await partition.read(DEVICE_CHOICE_DOCUMENT);
      } catch {
        throw new Error("Device choice could not be read.");
      }
      if (payload === undefined) return undefined;
      const choice = parseDeviceChoice(payload);
      if (!choice) throw new Error("Device choice could not be read.");
      return { id: choice.id, label: choice.label };
    },
    async save(scope, trainer) {
      requireLocal(scope);
      const payload: DeviceChoice = {
        id: trainer.id,
        label: trainer.label,
        savedAtWallMs: wallNow(),
      };
      try {
        await partition.write(DEVICE_CHOICE_DOCUMENT, payload);
      } catch {
        throw new Error("Device choice could not be saved.");
      }
    },
    async clear(scope) {
      requireLocal(scope);
      try {
        await partition.clear(DEVICE_CHOICE_DOCUMENT);
      } catch {
        throw new Error("Device choice could not be cleared.");
      }
    },
  };
}
