// Events are read, not parsed: each handler checks the fields it uses with these, so a field of
// the wrong type is refused like a value out of range.

export const isNonNegativeInteger = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0;

export const isFiniteNonNegative = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0;
