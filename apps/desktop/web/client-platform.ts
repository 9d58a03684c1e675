// The platform words the page accepts from the host, and where the answer is kept.

export type ClientPlatform = "macos" | "windows";

export function isClientPlatform(value: unknown): value is ClientPlatform {
  return value === "macos" || value === "windows";
}

/** Records the platform once as the read-only, hidden global `velandroPlatform`. */
export function recordClientPlatform(target: object, platform: ClientPlatform): void {
  Object.defineProperty(target, "velandroPlatform", {
    value: platform,
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
