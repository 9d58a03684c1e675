// The live control test: take control of the trainer, then hand it back with a Stop. Only a
// trainer that answered both with "success" passes.
import {
  encodeRequestControl,
  REQUEST_CONTROL_OPCODE,
  trackRelease,
  type BleSession,
  type ControlOutcome,
} from "../../../ftms";

const succeeded = (outcome: ControlOutcome) =>
  outcome.kind === "indication" && outcome.result === "success";

export function testTrainerControl(
  ble: Pick<BleSession, "submitControl" | "releaseControlSafely">,
): Promise<boolean> {
  const run = (async () => {
    try {
      const granted = succeeded(
        await ble.submitControl({ bytes: encodeRequestControl(), opcode: REQUEST_CONTROL_OPCODE }),
      );
      const released = succeeded(await ble.releaseControlSafely());
      return granted && released;
    } catch {
      return false;
    }
  })();
  return trackRelease(ble as BleSession, run);
}
