// Sharing an invitation through the host's share surface.
import type { HostBridge } from "../host/bridge";

export type ShareResult = { action: "sharedAction" } | { action: "dismissedAction" };

export interface ShareFacility {
  share(content: { message?: string }): Promise<ShareResult>;
}

export function createShare(bridge: () => HostBridge): ShareFacility {
  return {
    async share(content) {
      const message = content?.message;
      if (typeof message !== "string" || message === "") throw new Error("Empty message");
      try {
        await bridge().invoke("share_invitation", { message });
        return { action: "sharedAction" };
      } catch (error) {
        if (error === "cancelled") return { action: "dismissedAction" };
        throw error;
      }
    },
  };
}
