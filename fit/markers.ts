// Markers: user_marker events whose data is the program's namespace OR a 16-bit code.
import type { JournalEventName } from "./journal-input";

export const MARKER_NAMESPACE = 0x564c0000;
export const MARKER_NAMESPACE_HIGH = MARKER_NAMESPACE >>> 16;

const FIXED_CODES: Partial<Record<JournalEventName, number>> = {
  "ride-started": 0x0001,
  "erg-off": 0x0100,
  "erg-on": 0x0200,
  "control-lost": 0x3000,
  "control-regained": 0x3100,
  "resumed-from-snapshot": 0x3200,
};

const PERCENT_CODES: Partial<Record<JournalEventName, number>> = {
  "intensity-changed": 0x1000,
  "intensity-lock-engaged": 0x1100,
  "intensity-lock-released": 0x1200,
};

/** The marker code of an event, or null for events that write no marker. */
export function markerCode(event: JournalEventName, percent: number | undefined): number | null {
  const fixed = FIXED_CODES[event];
  if (fixed !== undefined) return fixed;
  const base = PERCENT_CODES[event];
  if (base !== undefined) return base | (percent ?? 0);
  return null;
}

export function markerData(code: number): number {
  return (MARKER_NAMESPACE | code) >>> 0;
}

/** Whether a marker's data lies in the namespace with an allowed code. */
export function isAllowedMarkerData(data: number): boolean {
  if (Math.floor(data / 0x10000) !== MARKER_NAMESPACE_HIGH) return false;
  const code = data & 0xffff;
  if (Object.values(FIXED_CODES).includes(code)) return true;
  return Object.values(PERCENT_CODES).includes(code & 0xff00);
}
