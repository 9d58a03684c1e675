// The part of a backend client the account store drives. The desktop's client is the backend
// library's, routed through the host; tests use scripted fakes of the same shape.
import type { AuthAnswer } from "./throwaway-client";
import type { CodeAuth } from "./email-codes";

export interface AuthSubscription {
  unsubscribe(): void;
}

export type AuthEventListener = (event: string, session: { user?: unknown } | null) => void;

export interface AuthApi extends CodeAuth {
  signInWithPassword(credentials: { email: string; password: string }): Promise<AuthAnswer>;
  setSession(session: { access_token: string; refresh_token: string }): Promise<AuthAnswer>;
  signInWithIdToken(credentials: {
    provider: "google" | "apple";
    token: string;
    nonce?: string;
  }): Promise<AuthAnswer>;
  signOut(options: { scope: "local" }): Promise<unknown>;
  onAuthStateChange(listener: AuthEventListener): {
    data: { subscription: AuthSubscription };
  };
  startAutoRefresh(): Promise<void>;
  stopAutoRefresh(): Promise<void>;
}

export interface AuthClient {
  readonly auth: AuthApi;
  dispose(): Promise<void>;
}

/** What a sign-in provider answers for one request. */
export type ProviderResult =
  | { readonly kind: "cancelled" }
  | { readonly kind: "unavailable" }
  | { readonly kind: "failed" }
  | { readonly kind: "session"; readonly access_token: string; readonly refresh_token: string }
  | { readonly kind: "token"; readonly idToken: string; readonly nonce?: string };

export interface SignInProvider {
  request(signal: AbortSignal): Promise<ProviderResult>;
}

type Exchangeable = Extract<ProviderResult, { kind: "session" } | { kind: "token" }>;

function exchange(
  client: AuthClient,
  result: Exchangeable,
  provider: "google" | "apple",
): Promise<AuthAnswer> {
  if (result.kind === "session") {
    return client.auth.setSession({
      access_token: result.access_token,
      refresh_token: result.refresh_token,
    });
  }
  return client.auth.signInWithIdToken({ provider, token: result.idToken, nonce: result.nonce });
}

export const exchangeGoogle = (client: AuthClient, result: Exchangeable) =>
  exchange(client, result, "google");
export const exchangeApple = (client: AuthClient, result: Exchangeable) =>
  exchange(client, result, "apple");
