// The desktop's account store: backend clients through the host, the vault, the rider store,
// the host's browser sign-in and the page's visibility.
import {
  createAuthStore,
  type AuthStore,
  type DeleteAccountWith,
} from "../../../../app/account/auth-store";
import type { AuthClient } from "../../../../app/account/auth-client";
import type { SessionStore } from "../../../../app/account/secret-port";
import { authBaseKey } from "../../../../app/account/session-keys";
import { createDevLogger, type DevLog } from "../../../../app/config/dev-logger";
import type { RuntimeEnvironment } from "../../../../app/config/runtime";
import { getCockpitStore } from "../../../../app/ride/cockpit/cockpit-store";
import {
  eraseRiderData,
  getRiderStoreState,
  subscribeRiderStore,
} from "../../../../app/stores/rider-store";
import type { HostBridge } from "../host/bridge";
import { createSecureStore } from "../host/secure-store";
import { authEndpoint, type BackendSettings } from "./auth-endpoint";
import {
  authClientOptions,
  createClient,
  disposeClient,
  type BackendClient,
} from "./backend-client";
import { erasePhone } from "./erase-phone";
import { createProviders } from "./sign-in-providers";

export type DesktopAuthClient = BackendClient & AuthClient;

/** Account deletion is not wired yet: every attempt answers that it could not be confirmed. */
export const DELETION_NOT_BUILT: DeleteAccountWith<DesktopAuthClient> = async () => ({
  kind: "failed",
  reason: "unavailable",
});

export interface NativeAuthOptions {
  readonly bridge: HostBridge;
  readonly window: Window;
  readonly environment: RuntimeEnvironment;
  readonly backend?: BackendSettings;
  /** Lets the ride session go before the rider data is wiped. */
  readonly releaseRide?: () => Promise<unknown>;
  readonly deleteAccountWith?: DeleteAccountWith<DesktopAuthClient>;
  readonly log?: DevLog;
}

/** A signed-in capable client: REST in schema "api", its session in `storage`. */
export function desktopClientFactory(bridge: HostBridge, url: string, key: string) {
  return (storage: SessionStore, storageKey: string): DesktopAuthClient => {
    const client = createClient(
      url,
      key,
      { db: { schema: "api" }, ...authClientOptions(storage, storageKey) },
      bridge,
    );
    return Object.assign(client, {
      dispose: () => disposeClient(client),
    }) as unknown as DesktopAuthClient;
  };
}

export function newEpochToken(random: (bytes: Uint8Array) => Uint8Array): string {
  return Array.from(random(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
}

export function createNativeAuthStore(options: NativeAuthOptions): AuthStore<DesktopAuthClient> {
  const { bridge, window } = options;
  const endpoint = authEndpoint(options.environment, options.backend);
  const document = window.document;
  const providers = createProviders(bridge, window, () => window.crypto.randomUUID());
  return createAuthStore<DesktopAuthClient>({
    createClient: desktopClientFactory(bridge, endpoint.url, endpoint.publishableKey),
    port: createSecureStore(bridge),
    baseKey: authBaseKey(options.environment),
    rider: {
      account: () => {
        const rider = getRiderStoreState();
        return rider.kind === "ready" ? rider.partition.account : null;
      },
      subscribe: subscribeRiderStore,
      erase: () =>
        erasePhone({
          releaseRide: options.releaseRide ?? (() => Promise.resolve()),
          resetCockpit: () => getCockpitStore().reset(),
          eraseData: eraseRiderData,
        }),
    },
    google: providers.google,
    apple: providers.apple,
    lifecycle: {
      isActive: () => document.visibilityState === "visible",
      subscribe: (listener) => {
        document.addEventListener("visibilitychange", listener);
        return () => document.removeEventListener("visibilitychange", listener);
      },
    },
    newToken: () => newEpochToken((bytes) => window.crypto.getRandomValues(bytes)),
    nowIso: () => new Date().toISOString(),
    log: options.log ?? createDevLogger("auth"),
    deleteAccountWith: options.deleteAccountWith ?? DELETION_NOT_BUILT,
  });
}
