// The part of the pre-ride controller the screen uses: its store and the operations it calls.
import type { PreflightController } from "../../ride/preflight-control/preflight-controller";

export type PreflightScreenController = Pick<
  PreflightController,
  | "store"
  | "refresh"
  | "foreground"
  | "tick"
  | "blur"
  | "cancel"
  | "confirmTarget"
  | "goToRide"
  | "connect"
  | "recover"
>;
