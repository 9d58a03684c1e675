// The document store's dependencies inside the desktop web view.
import { sha256Text } from "../../../../domain/hashing/sha256";
import type { LocalStoreDependencies } from "../../../../domain/documents/dependencies";
import type { HostBridge } from "./bridge";
import { createLocalFileSystem } from "./local-file-system";
import { webViewBridge } from "./webview-bridge";

type RandomSource = Pick<Crypto, "getRandomValues">;

/** `randomBytes` over a cryptographic source. */
export function createExpoRandomBytes(crypto: RandomSource): LocalStoreDependencies["random"] {
  return { randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)) };
}

export function createNativeLocalStoreDependencies(
  bridge: HostBridge = webViewBridge(),
): LocalStoreDependencies {
  return {
    fileSystem: createLocalFileSystem(bridge),
    random: createExpoRandomBytes(globalThis.crypto),
    clock: { nowMs: () => Date.now() },
    sha256Text,
  };
}

export function createRiderStoreDependencies(): LocalStoreDependencies {
  return createNativeLocalStoreDependencies();
}
