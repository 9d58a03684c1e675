// Scan reports as candidates: one role's service, a trimmed label or the role's default.
import type { BleCandidate, BleRole } from "./ble-session-types";
import type { BleDevice } from "./ble-transport";
import { FITNESS_MACHINE_SERVICE_UUID, HEART_RATE_SERVICE_UUID } from "./uuids";

export const SCAN_SERVICE: Readonly<Record<BleRole, string>> = {
  trainer: FITNESS_MACHINE_SERVICE_UUID,
  "heart-rate": HEART_RATE_SERVICE_UUID,
};

const DEFAULT_LABEL: Readonly<Record<BleRole, string>> = {
  trainer: "FTMS trainer",
  "heart-rate": "Heart rate monitor",
};

export function candidateFrom(device: BleDevice, role: BleRole): BleCandidate {
  const label = typeof device.name === "string" ? device.name.trim() : "";
  const advertised = Array.isArray(device.serviceUuids) ? device.serviceUuids : null;
  return {
    id: device.id,
    label: label === "" ? DEFAULT_LABEL[role] : label,
    role,
    serviceUuids: advertised ? [...advertised] : [SCAN_SERVICE[role]],
  };
}
