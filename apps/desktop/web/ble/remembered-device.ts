// The remembered trainer: the local document "device-choice" in the rider's partition.
import type { RememberedDevicePort } from "../../../../ftms/ble-transport";
import type { DocumentOperations } from "../../../../domain/documents/partition-documents";
import {
  nonNegativeInteger,
  objectOf,
  string,
  type Parser,
} from "../../../../domain/validation/parsers";

export const DEVICE_CHOICE_DOCUMENT = "device-choice";

/** What the port needs of the rider's partition documents. */
export type DeviceChoiceDocuments = Pick<DocumentOperations, "read" | "write" | "clear">;

export interface DeviceChoice {
  readonly id: string;
  readonly label: string;
  readonly savedAtWallMs: number;
}

export const deviceChoiceParser: Parser<DeviceChoice> = objectOf({
  id: string,
  label: string,
  savedAtWallMs: nonNegativeInteger,
});

function requireLocal(scope: string): void {
  if (scope !== "local") throw new Error("Device choice requires local scope.");
}

export function createRememberedDevicePort(
  partition: DeviceChoiceDocuments,
  wallNow: () => number,
): RememberedDevicePort {
  return {
    async load(scope) {
      requireLocal(scope);
      const read = await partition
        .read(DEVICE_CHOICE_DOCUMENT, deviceChoiceParser)
        .catch(() => null);
      if (!read || !read.ok) throw new Error("Device choice could not be read.");
      if (read.value === null) return undefined;
      return { id: read.value.id, label: read.value.label };
    },
    async save(scope, trainer) {
      requireLocal(scope);
      const payload: DeviceChoice = {
        id: trainer.id,
        label: trainer.label,
        savedAtWallMs: wallNow(),
      };
      const written = await partition.write(DEVICE_CHOICE_DOCUMENT, payload).catch(() => null);
      if (!written || !written.ok) throw new Error("Device choice could not be saved.");
    },
    async clear(scope) {
      requireLocal(scope);
      const cleared = await partition.clear(DEVICE_CHOICE_DOCUMENT).catch(() => null);
      if (!cleared || !cleared.ok) throw new Error("Device choice could not be cleared.");
    },
  };
}
