// The host platform the page started on. Import only from modules loaded after the start
// sequence has recorded it.
import { isClientPlatform, type ClientPlatform } from "./client-platform";

export type { ClientPlatform } from "./client-platform";

function recordedPlatform(): ClientPlatform {
  const value = (globalThis as { velandroPlatform?: unknown }).velandroPlatform;
  if (!isClientPlatform(value)) throw new Error("The host platform is not recorded yet");
  return value;
}

export const clientPlatform: ClientPlatform = recordedPlatform();

export const desktop = true;
