// The development-only route parameters of the ride route. A bundle not built for a developer
// variant leaves the parser out, and a page not running one reads none of them, so no release
// address can ask for a simulated ride.
import { BUILT_WITH_DEV_TOOLS } from "../../config/build-variant";
import { getRuntimeConfig } from "../../config/runtime-config";
import { isDevToolsVariant } from "../../config/runtime";

export interface DevRideParams {
  readonly speed: number;
  readonly seed: number;
  readonly trainer: boolean;
}

const DEFAULT_SPEED = 15;
const DEFAULT_SEED = 1;

function intOf(value: unknown): number | null {
  if (typeof value !== "string" || !/^\d{1,10}$/.test(value)) return null;
  return Number(value);
}

export function devRideParams(
  params: Readonly<Record<string, unknown>>,
  devTools: boolean,
): DevRideParams | null {
  if (!devTools || params.sim !== "1") return null;
  const speed = intOf(params.speed);
  const seed = intOf(params.seed);
  return {
    speed: speed === null ? DEFAULT_SPEED : Math.min(60, Math.max(1, speed)),
    seed: seed === null || seed > 0xffffffff ? DEFAULT_SEED : seed,
    trainer: params.trainer !== "0",
  };
}

export function currentDevRideParams(
  params: Readonly<Record<string, unknown>>,
): DevRideParams | null {
  if (!BUILT_WITH_DEV_TOOLS) return null;
  return devRideParams(params, isDevToolsVariant(getRuntimeConfig().variant));
}
