import { getRuntimeConfig } from "./runtime-config";
import { isDevToolsVariant, type AppVariant } from "./runtime";

export type DevLog = (line: string) => void;

export interface DevLoggerOptions {
  readonly variant?: AppVariant;
  readonly write?: (text: string) => void;
}

/** A log function decided once: it writes only in the development and internal variants. */
export function createDevLogger(tag: string, options: DevLoggerOptions = {}): DevLog {
  const variant = options.variant ?? getRuntimeConfig().variant;
  if (!isDevToolsVariant(variant)) return () => {};
  const write = options.write ?? ((text: string) => console.log(text));
  return (line) => write(tag ? `${tag} ${line}` : line);
}
