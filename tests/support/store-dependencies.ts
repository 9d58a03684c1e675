// Document-store dependencies for tests: the fake host, a settable clock and a random source
// that never repeats, so temporary and quarantine names stay distinct.
import { sha256Text } from "../../domain/hashing/sha256";
import type { LocalStoreDependencies } from "../../domain/documents/dependencies";
import { createLocalFileSystem } from "../../apps/desktop/web/host/local-file-system";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";

export interface TestClock {
  nowMs(): number;
  set(ms: number): void;
  advance(ms: number): void;
}

export function testClock(start = Date.UTC(2026, 0, 5, 6, 30)): TestClock {
  let now = start;
  return {
    nowMs: () => now,
    set: (ms) => (now = ms),
    advance: (ms) => (now += ms),
  };
}

export function countingRandom(seed = 1): LocalStoreDependencies["random"] {
  let counter = seed;
  return {
    randomBytes(n) {
      const out = new Uint8Array(n);
      for (let i = 0; i < n; i++) out[i] = (counter * 37 + i * 11) & 255;
      // Spread the counter over the first bytes so every draw differs.
      out[n - 1] = counter & 255;
      if (n > 1) out[n - 2] = (counter >> 8) & 255;
      counter++;
      return out;
    },
  };
}

export function storeDependencies(
  bridge: HostBridge,
  overrides: Partial<LocalStoreDependencies> = {},
): LocalStoreDependencies & { clock: TestClock } {
  return {
    fileSystem: createLocalFileSystem(bridge),
    random: countingRandom(),
    clock: testClock(),
    sha256Text,
    ...overrides,
  } as LocalStoreDependencies & { clock: TestClock };
}
