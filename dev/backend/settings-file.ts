// The one settings file the developer build and the page's development settings both read: the
// backend's https address under the hosted-domain suffix, its publishable key, the CA to trust and
// where the address's host name resolves. Written by the local backend at every start.
import { writeJsonFile } from "./json-file";
import { PUBLISHABLE_KEY_PREFIX } from "./keys";

/** The developer build's hosted-project domain suffix; the local backend's host lies under it. */
export const HOSTED_DOMAIN_SUFFIX = ".velandro.test";
export const LOCAL_BACKEND_HOST = `local${HOSTED_DOMAIN_SUFFIX}`;
export const LOCAL_BACKEND_ADDRESS = "127.0.0.1";

export interface BackendSettingsFile {
  /** The project address exactly as the host's settings check wants it: an origin, no path. */
  readonly url: string;
  readonly publishableKey: string;
  readonly caFile: string;
  /** The url's host name resolves to this address; nothing else needs to know the name. */
  readonly address: string;
  readonly port: number;
  readonly hostedDomainSuffix: string;
  readonly publishableKeyPrefix: string;
}

export function backendUrl(port: number): string {
  return `https://${LOCAL_BACKEND_HOST}:${port}`;
}

export function settingsFor(
  port: number,
  publishableKey: string,
  caFile: string,
): BackendSettingsFile {
  return {
    url: backendUrl(port),
    publishableKey,
    caFile,
    address: LOCAL_BACKEND_ADDRESS,
    port,
    hostedDomainSuffix: HOSTED_DOMAIN_SUFFIX,
    publishableKeyPrefix: PUBLISHABLE_KEY_PREFIX,
  };
}

export async function writeSettingsFile(
  path: string,
  settings: BackendSettingsFile,
): Promise<void> {
  await writeJsonFile(path, settings, 0o644);
}
