// Pieces the dictionary groups share.

/** Marks a leaf whose only wording is the desktop one; the desktop overrides always replace it. */
export const DESKTOP_ONLY: string = "\u0000desktop-only";

/** A limit notice: the shared first sentence, then when the rider may try again. */
export function limitSentence(
  first: string,
  hours: number | null,
  unknown: string,
  underAnHour: string,
  inHours: (hours: number) => string,
): string {
  if (hours === null) return `${first} ${unknown}`;
  if (hours < 1) return `${first} ${underAnHour}`;
  return `${first} ${inHours(hours)}`;
}
