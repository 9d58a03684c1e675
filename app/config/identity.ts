import { APPLICATION_CONTEXT } from "./application-context";

export interface NativeIdentity {
  readonly name: string;
  readonly nativeId: string;
  readonly scheme: string;
}

/** The version of the desktop web application, the same as the host's. */
export const APP_VERSION: string = APPLICATION_CONTEXT.version;

export function nativeIdentity(): NativeIdentity {
  return {
    name: APPLICATION_CONTEXT.productName,
    nativeId: APPLICATION_CONTEXT.identifier,
    scheme: "velandro",
  };
}
