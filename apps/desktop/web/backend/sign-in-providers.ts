// Google and Apple sign-in through the host's browser sign-in. While a request runs, Escape
// anywhere in the window or an abort of the caller's signal cancels the host call.
import type { HostBridge } from "../host/bridge";
import type { ProviderResult, SignInProvider } from "../../../../app/account/auth-client";

function resultOf(value: unknown): ProviderResult {
  if (typeof value !== "object" || value === null) return { kind: "failed" };
  const answer = value as Record<string, unknown>;
  switch (answer.kind) {
    case "cancelled":
    case "unavailable":
    case "failed":
      return { kind: answer.kind };
    case "session":
      return typeof answer.access_token === "string" && typeof answer.refresh_token === "string"
        ? {
            kind: "session",
            access_token: answer.access_token,
            refresh_token: answer.refresh_token,
          }
        : { kind: "failed" };
    default:
      return { kind: "failed" };
  }
}

function providerOf(
  provider: "google" | "apple",
  bridge: HostBridge,
  keys: Pick<EventTarget, "addEventListener" | "removeEventListener">,
  randomUUID: () => string,
): SignInProvider {
  return {
    async request(signal) {
      if (signal.aborted) return { kind: "cancelled" };
      const id = randomUUID();
      const cancel = () => {
        bridge.invoke("cancel_call", { id }).catch(() => undefined);
      };
      const onKey = (event: Event) => {
        if ((event as KeyboardEvent).key === "Escape") cancel();
      };
      keys.addEventListener("keydown", onKey);
      signal.addEventListener("abort", cancel, { once: true });
      try {
        const answer = await bridge.invoke("provider_sign_in", { id, provider });
        return signal.aborted ? { kind: "cancelled" } : resultOf(answer);
      } catch {
        return signal.aborted ? { kind: "cancelled" } : { kind: "failed" };
      } finally {
        keys.removeEventListener("keydown", onKey);
        signal.removeEventListener("abort", cancel);
      }
    },
  };
}

export function createProviders(
  bridge: HostBridge,
  keys: Pick<EventTarget, "addEventListener" | "removeEventListener">,
  randomUUID: () => string = () => crypto.randomUUID(),
): { google: SignInProvider; apple: SignInProvider } {
  return {
    google: providerOf("google", bridge, keys, randomUUID),
    apple: providerOf("apple", bridge, keys, randomUUID),
  };
}
