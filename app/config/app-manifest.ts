// The application manifest the page carries. The desktop build gives no runtime profile, so
// the built-in production profile applies; `extra` holds only the router's settings.
import { APPLICATION_CONTEXT } from "./application-context";

export interface AppManifest {
  readonly name: string;
  readonly version: string;
  readonly extra?: { readonly [key: string]: unknown };
}

export const APP_MANIFEST: AppManifest = {
  name: APPLICATION_CONTEXT.productName,
  version: APPLICATION_CONTEXT.version,
  extra: { router: {} },
};
