import { APP_MANIFEST } from "./app-manifest";
import { builtInProductionProfile, parseRuntimeEnvironment, type RuntimeConfig } from "./runtime";

function runtimeEntry(manifest: unknown): unknown {
  if (typeof manifest !== "object" || manifest === null) return undefined;
  const extra = (manifest as { extra?: unknown }).extra;
  if (typeof extra !== "object" || extra === null || Array.isArray(extra)) return undefined;
  return (extra as { runtime?: unknown }).runtime;
}

/** Parsed afresh on every call; a malformed profile throws to the caller. */
export function getRuntimeConfig(manifest: unknown = APP_MANIFEST): RuntimeConfig {
  const entry = runtimeEntry(manifest);
  return parseRuntimeEnvironment(entry !== undefined ? entry : builtInProductionProfile());
}
