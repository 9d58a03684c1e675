// The server's own secrets, made at the first start and kept in the data folder: the token signing
// secret, the publishable key the app sends as "apikey", and the token of the test control path.
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { readJsonFile, writeJsonFile } from "./json-file";

/** The hosted service's publishable keys begin with these 15 characters. */
export const PUBLISHABLE_KEY_PREFIX = "sb_publishable_";

export interface ServerKeys {
  readonly jwtSecret: string;
  readonly publishableKey: string;
  readonly controlToken: string;
}

function isServerKeys(value: unknown): value is ServerKeys {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.jwtSecret === "string" &&
    typeof record.publishableKey === "string" &&
    record.publishableKey.startsWith(PUBLISHABLE_KEY_PREFIX) &&
    typeof record.controlToken === "string"
  );
}

export async function ensureKeys(folder: string): Promise<ServerKeys> {
  const path = join(folder, "keys.json");
  const stored = await readJsonFile(path);
  if (isServerKeys(stored)) return stored;
  const keys: ServerKeys = {
    jwtSecret: randomBytes(32).toString("base64url"),
    publishableKey: `${PUBLISHABLE_KEY_PREFIX}${randomBytes(16).toString("base64url")}`,
    controlToken: randomBytes(24).toString("base64url"),
  };
  await writeJsonFile(path, keys);
  return keys;
}
