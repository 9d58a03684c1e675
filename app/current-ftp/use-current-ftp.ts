// Screens read the current FTP through this hook and re-render when the rider store reports a
// change. The rider store keeps the value's identity until the FTP itself changes.
import { useSyncExternalStore } from "react";
import { getCurrentFtp, subscribeCurrentFtp, type CurrentFtp } from "../../domain";

export function useCurrentFtp(): CurrentFtp | null {
  return useSyncExternalStore(subscribeCurrentFtp, getCurrentFtp, getCurrentFtp);
}
