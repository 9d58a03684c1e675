// How an FTP the rider enters is taken: refused outright, taken after a confirmation, or taken.

export const FTP_HARD_MIN_WATTS = 50;
export const FTP_HARD_MAX_WATTS = 600;
export const FTP_CONFIRM_MIN_WATTS = 100;
export const FTP_CONFIRM_MAX_WATTS = 400;
export const FTP_CONFIRM_RELATIVE_CHANGE = 0.3;

export type FtpClassification =
  | { readonly kind: "reject"; readonly reason: "not-integer" | "below-min" | "above-max" }
  | { readonly kind: "confirm"; readonly reason: "low" | "high" | "big-change" }
  | { readonly kind: "accept" };

/** The first matching rule wins. */
export function classifyFtp(watts: number, currentWatts: number | null): FtpClassification {
  if (!Number.isInteger(watts)) return { kind: "reject", reason: "not-integer" };
  if (watts < FTP_HARD_MIN_WATTS) return { kind: "reject", reason: "below-min" };
  if (watts > FTP_HARD_MAX_WATTS) return { kind: "reject", reason: "above-max" };
  if (watts < FTP_CONFIRM_MIN_WATTS) return { kind: "confirm", reason: "low" };
  if (watts > FTP_CONFIRM_MAX_WATTS) return { kind: "confirm", reason: "high" };
  if (
    currentWatts !== null &&
    Math.abs(watts - currentWatts) / currentWatts > FTP_CONFIRM_RELATIVE_CHANGE
  ) {
    return { kind: "confirm", reason: "big-change" };
  }
  return { kind: "accept" };
}
