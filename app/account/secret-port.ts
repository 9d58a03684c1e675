// The vault as the web tier sees it: the page's secure-storage commands.
import type { DevLog } from "../config/dev-logger";

export interface SecretPort {
  getItemAsync(key: string): Promise<string | null>;
  setItemAsync(key: string, value: string): Promise<void>;
  deleteItemAsync(key: string): Promise<void>;
}

/** The storage shape the backend client library persists its session through. */
export interface SessionStore {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export function errorName(error: unknown): string {
  return error instanceof Error || (typeof error === "object" && error !== null && "name" in error)
    ? String((error as { name: unknown }).name)
    : "unknown";
}

/** A vault call that failed (already logged). */
export const FAILED: unique symbol = Symbol("failed");

export const READ_FAILED = "secure store read failed: ";
export const WRITE_FAILED = "secure store write failed: ";
export const DELETE_FAILED = "secure store delete failed: ";

/** One vault read; a failure is logged and answers `failed`. */
export async function readSecret(
  port: SecretPort,
  key: string,
  log: DevLog,
): Promise<string | null | typeof FAILED> {
  try {
    const value = await port.getItemAsync(key);
    return typeof value === "string" ? value : null;
  } catch (error) {
    log(READ_FAILED + errorName(error));
    return FAILED;
  }
}

export async function writeSecret(
  port: SecretPort,
  key: string,
  value: string,
  log: DevLog,
): Promise<boolean> {
  try {
    await port.setItemAsync(key, value);
    return true;
  } catch (error) {
    log(WRITE_FAILED + errorName(error));
    return false;
  }
}

export async function deleteSecret(port: SecretPort, key: string, log: DevLog): Promise<boolean> {
  try {
    await port.deleteItemAsync(key);
    return true;
  } catch (error) {
    log(DELETE_FAILED + errorName(error));
    return false;
  }
}
