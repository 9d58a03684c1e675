// The 60-second trace's marks: each value joins the one before it into a line.
export const TRACE_HEIGHT = 40;
export const TRACE_CENTRE = 20;
export const TRACE_BAND_HALF = (0.05 / 0.15) * 20;
const SPAN = 0.15;
const DRAW_HEIGHT = 37;
const SLOTS = 60;

export interface TraceMark {
  readonly slot: number;
  readonly y: number;
  readonly top: number;
  readonly height: number;
}

export function traceY(value: number): number {
  const v = Math.min(SPAN, Math.max(-SPAN, value));
  return ((SPAN - v) / (2 * SPAN)) * DRAW_HEIGHT;
}

/** The newest value sits in the last of the 60 slots. */
export function traceMarks(trace: readonly (number | null)[]): readonly TraceMark[] {
  const values = trace.slice(-SLOTS);
  const offset = SLOTS - values.length;
  const marks: TraceMark[] = [];
  values.forEach((value, i) => {
    if (value === null) return;
    const y = traceY(value);
    const before = i > 0 ? values[i - 1] : null;
    const previous = before === null || before === undefined ? y : traceY(before);
    marks.push({
      slot: offset + i,
      y,
      top: Math.min(y, previous),
      height: Math.abs(y - previous) + 3,
    });
  });
  return marks;
}
