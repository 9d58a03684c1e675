// The trainer's capabilities, read once per connection. A capability that cannot be read does
// not fail the connection; it gives the reason later steps refuse to start ERG control.
import { decodeBatteryLevel } from "./battery";
import type { StartBlockedReason, TrainerCapabilities } from "./ble-session-types";
import type { BleTransport } from "./ble-transport";
import { decodeFitnessMachineFeature } from "./machine-feature";
import { decodeSupportedPowerRange } from "./power-range";
import {
  BATTERY_LEVEL_UUID,
  BATTERY_SERVICE_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  SUPPORTED_POWER_RANGE_UUID,
} from "./uuids";

export interface CapabilityChecks {
  /** False once the attempt was abandoned; the reads then stop. */
  readonly current: () => boolean;
  readonly controlPointSubscribed: () => boolean;
  readonly onReadError: () => void;
}

/** Reads what the trainer can do; null when the attempt was abandoned meanwhile. */
export async function readTrainerCapabilities(
  transport: BleTransport,
  id: string,
  checks: CapabilityChecks,
): Promise<TrainerCapabilities | null> {
  const { current } = checks;
  let feature: TrainerCapabilities["feature"];
  let powerRange: TrainerCapabilities["powerRange"];
  let batteryPercent: number | undefined;
  let reason: StartBlockedReason | undefined;
  try {
    const decoded = decodeFitnessMachineFeature(
      await transport.read(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_FEATURE_UUID),
    );
    if (!decoded.ok) reason = "fitness-machine-feature-unavailable";
    else {
      feature = decoded.value;
      if (!feature.targetSettingFeatures.powerTargetSettingSupported) {
        reason = "target-power-unsupported";
      }
    }
  } catch {
    checks.onReadError();
    reason = "fitness-machine-feature-unavailable";
  }
  if (!current()) return null;
  try {
    const decoded = decodeSupportedPowerRange(
      await transport.read(id, FITNESS_MACHINE_SERVICE_UUID, SUPPORTED_POWER_RANGE_UUID),
    );
    if (decoded.ok) powerRange = decoded.value;
    else reason ??= "supported-power-range-unavailable";
  } catch {
    checks.onReadError();
    reason ??= "supported-power-range-unavailable";
  }
  if (!current()) return null;
  try {
    const decoded = decodeBatteryLevel(
      await transport.read(id, BATTERY_SERVICE_UUID, BATTERY_LEVEL_UUID),
    );
    if (decoded.ok) batteryPercent = decoded.value;
  } catch {
    // Many trainers have no battery.
  }
  if (!current()) return null;
  if (!checks.controlPointSubscribed()) reason = "control-point-unavailable";
  return {
    ...(feature ? { feature } : {}),
    ...(powerRange ? { powerRange } : {}),
    ...(batteryPercent !== undefined ? { batteryPercent } : {}),
    ...(reason ? { startBlockedReason: reason } : {}),
  };
}
