// Decoded enum values arrive as camel-case profile names, or as numbers the profile does not name.

/** An enum passes as its number or its profile name in either spelling (stop_all, stopAll). */
export function isEnum(value: unknown, number: number, name: string): boolean {
  if (typeof value === "number") return value === number;
  if (typeof value !== "string") return false;
  const plain = (text: string) => text.replaceAll("_", "").toLowerCase();
  return plain(value) === plain(name);
}
