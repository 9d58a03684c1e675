// The application context as the web tier reads it. The host build reads the same file, so the
// product name, identifier, version and page hosts have one source.
import context from "../../apps/desktop/context.json";

export interface ApplicationContext {
  readonly productName: string;
  readonly version: string;
  readonly identifier: string;
  readonly links: {
    readonly spotifyHost: string;
    readonly siteHost: string;
    readonly accountHost: string;
  };
}

export const APPLICATION_CONTEXT: ApplicationContext = context;
