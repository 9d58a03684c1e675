// Where each sign-in's records live in the host vault: one pointer per environment, and per epoch
// the backend client's session with the records it keeps beside it.
import type { RuntimeEnvironment } from "../config/runtime";

export const EPOCH_TOKEN = /^[a-z0-9]{8,64}$/;
export const FLOW_ID = /^[A-Za-z0-9_-]{8,64}$/;

export const USER_SUFFIX = "-user";
export const CODE_VERIFIER_SUFFIX = "-code-verifier";
export const FLOWS_SUFFIX = "-flows-code-verifier";

/** The host accepts only these characters in a key; every other one becomes "_". */
export function secureStoreKey(key: string): string {
  return key.replace(/[^A-Za-z0-9._-]/g, "_");
}

export function authBaseKey(environment: RuntimeEnvironment): string {
  return `velandro.auth.${environment}`;
}

export function pointerKey(base: string): string {
  return secureStoreKey(`${base}.pointer`);
}

export function epochStorageKey(base: string, token: string): string {
  return `${base}.session.${token}`;
}

export function flowKey(epochKey: string, flowId: string): string {
  return `${epochKey}-flow-${flowId}${CODE_VERIFIER_SUFFIX}`;
}

/** The flow ids named by a stored flow list; anything that is not a valid id is skipped. */
export function flowIdsOf(text: string | null): readonly string[] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((id): id is string => typeof id === "string" && FLOW_ID.test(id));
}
