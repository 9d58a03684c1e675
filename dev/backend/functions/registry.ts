// The edge functions this server runs, by name; each comes as its own module.
import type { EdgeFunction } from "./function-routes";

export function builtInFunctions(): Map<string, EdgeFunction> {
  return new Map();
}
