// A map-backed vault for tests: each key can be told to fail its next reads, writes or deletes.
import type { SecretPort } from "./secret-port";

class VaultError extends Error {
  constructor(name: string) {
    super(name);
    this.name = name;
  }
}

export interface MapPort extends SecretPort {
  readonly records: Map<string, string>;
  readonly calls: string[];
  failReads(key: string, times?: number): void;
  failWrites(key: string, times?: number): void;
  failDeletes(key: string, times?: number): void;
}

export function mapPort(initial: Record<string, string> = {}): MapPort {
  const records = new Map(Object.entries(initial));
  const calls: string[] = [];
  const failures = { read: new Map<string, number>(), write: new Map(), delete: new Map() };
  const failing = (kind: keyof typeof failures, key: string): boolean => {
    const left = (failures[kind].get(key) as number | undefined) ?? 0;
    if (left <= 0) return false;
    failures[kind].set(key, left - 1);
    return true;
  };
  return {
    records,
    calls,
    failReads: (key, times = Infinity) => void failures.read.set(key, times),
    failWrites: (key, times = Infinity) => void failures.write.set(key, times),
    failDeletes: (key, times = Infinity) => void failures.delete.set(key, times),
    async getItemAsync(key) {
      calls.push(`read ${key}`);
      if (failing("read", key)) throw new VaultError("storage");
      return records.get(key) ?? null;
    },
    async setItemAsync(key, value) {
      calls.push(`write ${key}`);
      if (failing("write", key)) throw new VaultError("storage");
      records.set(key, value);
    },
    async deleteItemAsync(key) {
      calls.push(`delete ${key}`);
      if (failing("delete", key)) throw new VaultError("busy");
      records.delete(key);
    },
  };
}
