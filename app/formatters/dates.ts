// Ride dates in the engine's own Intl, in the interface locale's date locale.

export type DateLocaleTag = "es-MX" | "en-US";

export function dateLocaleTag(interfaceLocale: string): DateLocaleTag {
  return interfaceLocale === "es-MX" ? "es-MX" : "en-US";
}

/** A medium date and a short time; the system's time zone unless one is given. */
export function formatRideStart(
  instant: Date | number,
  interfaceLocale: string,
  timeZone?: string,
): string {
  return new Intl.DateTimeFormat(dateLocaleTag(interfaceLocale), {
    dateStyle: "medium",
    timeStyle: "short",
    ...(timeZone !== undefined && { timeZone }),
  }).format(instant);
}
