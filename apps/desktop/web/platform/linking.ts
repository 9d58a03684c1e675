// Links and the settings page open through the host; its refusals reach the caller unchanged.
import type { HostBridge } from "../host/bridge";

export interface LinkingFacility {
  openURL(url: string): Promise<unknown>;
  openSettings(): Promise<unknown>;
}

export function createLinking(bridge: () => HostBridge): LinkingFacility {
  return {
    openURL: (url) => bridge().invoke("open_link", { url }),
    openSettings: () => bridge().invoke("privacy_settings", { device: "bluetooth" }),
  };
}
