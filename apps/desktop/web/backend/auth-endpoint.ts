// Which backend the page talks to, by runtime environment.
import context from "../../context.json";
import type { RuntimeEnvironment } from "../../../../app/config/runtime";

export interface Endpoint {
  readonly url: string;
  readonly publishableKey: string;
  readonly googleWebClientId: string;
}

export interface BackendSettings {
  readonly url: string;
  readonly publishableKey: string;
}

/** The same settings the host's build embeds. */
export const PRODUCTION_BACKEND: BackendSettings = Object.freeze({
  url: context.backend.url,
  publishableKey: context.backend.publishableKey,
});

export const DEVELOPMENT_URL = "http://127.0.0.1:55321";

export function authEndpoint(
  environment: RuntimeEnvironment | string,
  production: BackendSettings = PRODUCTION_BACKEND,
): Endpoint {
  const googleWebClientId = context.backend.googleWebClientId;
  if (environment === "development") {
    return {
      url: DEVELOPMENT_URL,
      publishableKey: context.backend.developmentPublishableKey,
      googleWebClientId,
    };
  }
  return { url: production.url, publishableKey: production.publishableKey, googleWebClientId };
}
