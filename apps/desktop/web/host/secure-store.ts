// The page's secure storage over the host's secret vault: each function is one secret command,
// and its promise is the command's own (it resolves with the answer and rejects with the host's
// error kind).
import type { HostBridge } from "./bridge";

export interface SecureStore {
  /** The stored text, or null when the key has no record. */
  getItemAsync(key: string): Promise<string | null>;
  setItemAsync(key: string, value: string): Promise<void>;
  /** Also resolves when there was no record. */
  deleteItemAsync(key: string): Promise<void>;
}

export function createSecureStore(bridge: HostBridge): SecureStore {
  return {
    getItemAsync: (key) => bridge.invoke("secret_read", { key }) as Promise<string | null>,
    setItemAsync: (key, value) => bridge.invoke("secret_write", { key, value }) as Promise<void>,
    deleteItemAsync: (key) => bridge.invoke("secret_remove", { key }) as Promise<void>,
  };
}
