// The backend client's session storage over the vault: keys are sanitised and nothing throws.
import type { DevLog } from "../config/dev-logger";
import { secureStoreKey } from "./session-keys";
import {
  deleteSecret,
  FAILED,
  readSecret,
  writeSecret,
  type SecretPort,
  type SessionStore,
} from "./secret-port";

export function createSessionStorage(port: SecretPort, log: DevLog): SessionStore {
  return {
    async getItem(key) {
      const value = await readSecret(port, secureStoreKey(key), log);
      return value === FAILED ? null : value;
    },
    async setItem(key, value) {
      await writeSecret(port, secureStoreKey(key), value, log);
    },
    async removeItem(key) {
      await deleteSecret(port, secureStoreKey(key), log);
    },
  };
}

/** A storage that lives and dies with one client: nothing reaches the vault. */
export function memoryStorage(): SessionStore {
  const records = new Map<string, string>();
  return {
    getItem: async (key) => records.get(key) ?? null,
    setItem: async (key, value) => {
      records.set(key, value);
    },
    removeItem: async (key) => {
      records.delete(key);
    },
  };
}
