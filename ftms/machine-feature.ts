// Fitness Machine Feature: two 32-bit bit fields, named bit by bit.
import { ByteCursor } from "./byte-cursor";
import { fail, ok, type Result } from "./result";

const MACHINE_FEATURE_BITS = [
  "averageSpeedSupported",
  "cadenceSupported",
  "totalDistanceSupported",
  "inclinationSupported",
  "elevationGainSupported",
  "paceSupported",
  "stepCountSupported",
  "resistanceLevelSupported",
  "strideCountSupported",
  "expendedEnergySupported",
  "heartRateMeasurementSupported",
  "metabolicEquivalentSupported",
  "elapsedTimeSupported",
  "remainingTimeSupported",
  "powerMeasurementSupported",
  "forceOnBeltAndPowerOutputSupported",
  "userDataRetentionSupported",
] as const;

const TARGET_SETTING_BITS = [
  "speedTargetSettingSupported",
  "inclinationTargetSettingSupported",
  "resistanceTargetSettingSupported",
  "powerTargetSettingSupported",
  "heartRateTargetSettingSupported",
  "targetedExpendedEnergyConfigurationSupported",
  "targetedStepNumberConfigurationSupported",
  "targetedStrideNumberConfigurationSupported",
  "targetedDistanceConfigurationSupported",
  "targetedTrainingTimeConfigurationSupported",
  "targetedTimeInTwoHeartRateZonesConfigurationSupported",
  "targetedTimeInThreeHeartRateZonesConfigurationSupported",
  "targetedTimeInFiveHeartRateZonesConfigurationSupported",
  "indoorBikeSimulationParametersSupported",
  "wheelCircumferenceConfigurationSupported",
  "spinDownControlSupported",
  "targetedCadenceConfigurationSupported",
] as const;

type Bits<Names extends readonly string[]> = { readonly rawBits: number } & {
  readonly [K in Names[number]]: boolean;
};

export type MachineFeatures = Bits<typeof MACHINE_FEATURE_BITS>;
export type TargetSettingFeatures = Bits<typeof TARGET_SETTING_BITS>;

export interface FitnessMachineFeature {
  readonly fitnessMachineFeatures: MachineFeatures;
  readonly targetSettingFeatures: TargetSettingFeatures;
}

function named<Names extends readonly string[]>(rawBits: number, names: Names): Bits<Names> {
  const out: Record<string, number | boolean> = { rawBits };
  names.forEach((name, bit) => (out[name] = ((rawBits >>> bit) & 1) === 1));
  return out as Bits<Names>;
}

export function decodeFitnessMachineFeature(bytes: Uint8Array): Result<FitnessMachineFeature> {
  const cursor = new ByteCursor(bytes);
  const machine = cursor.readU32("$.fitnessMachineFeatures");
  if (!machine.ok) return machine;
  const target = cursor.readU32("$.targetSettingFeatures");
  if (!target.ok) return target;
  if (cursor.remaining() > 0) {
    return fail("$", "format", "Fitness Machine Feature must be exactly 8 bytes");
  }
  return ok({
    fitnessMachineFeatures: named(machine.value, MACHINE_FEATURE_BITS),
    targetSettingFeatures: named(target.value, TARGET_SETTING_BITS),
  });
}
