// Saving a FIT file downloaded from an account backup through the host's save dialog.
import type { HostBridge } from "./bridge";
import { bytesToBase64 } from "./file-share";

export interface BackupRef {
  id: string;
  digest: string;
}

export function createBackupShare(bridge: HostBridge) {
  return {
    /** Does nothing once `stillCurrent` says the request is stale; a dismissed dialog is no error. */
    async shareBackup(
      backup: BackupRef,
      bytes: Uint8Array,
      _unused: unknown,
      stillCurrent: () => boolean,
    ): Promise<void> {
      if (!stillCurrent()) return;
      try {
        await bridge.invoke("save_backup_fit", {
          id: backup.id,
          digest: backup.digest,
          body: bytesToBase64(bytes),
        });
      } catch (error) {
        if (error !== "cancelled") throw error;
      }
    },
    async clearBackupShare(): Promise<boolean> {
      return true;
    },
  };
}
