// The backend client as the page builds it: its requests go through the host's gateway and its
// realtime socket through the lobby, whatever the caller's options say.
import {
  createClient as createLibraryClient,
  type SupabaseClient,
  type SupabaseClientOptions,
} from "@supabase/supabase-js";
import type { HostBridge } from "../host/bridge";
import type { SessionStore } from "../../../../app/account/secret-port";
import { desktopFetch } from "./desktop-fetch";
import { presenceSocketOver } from "./presence-socket";

export type BackendClient = SupabaseClient<any, "api">;
export type BackendClientOptions = SupabaseClientOptions<"api">;

export function createClient(
  url: string,
  key: string,
  options: BackendClientOptions,
  bridge: HostBridge,
): BackendClient {
  return createLibraryClient(url, key, {
    ...options,
    global: { fetch: desktopFetch(url, bridge) },
    realtime: { transport: presenceSocketOver(bridge), vsn: "1.0.0" },
  }) as BackendClient;
}

/** The session lives in `storage` under `storageKey`; no timer refreshes it, no address gives one. */
export function authClientOptions(storage: SessionStore, storageKey: string) {
  return {
    auth: {
      storage,
      storageKey,
      persistSession: true,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
  } as const;
}

/** Ends a client's background work: its refresh timer, its auth listeners and its channels. */
export async function disposeClient(
  client: BackendClient,
  subscriptions: readonly { unsubscribe(): void }[] = [],
): Promise<void> {
  try {
    await client.auth.stopAutoRefresh();
  } catch {
    // a client being dropped has nothing left to refresh
  }
  for (const subscription of subscriptions) subscription.unsubscribe();
  await client.removeAllChannels();
}
