// The cockpit's fixed numbers. The live power window and the heart-rate freshness limit stay
// private to the selector.

/** Entries kept in the power-against-target trace. */
export const TRACE_SECONDS = 60;
/** A seek preview this old (store now minus its time) is dropped. */
export const SEEK_CONFIRM_WINDOW_MS = 10_000;
/** Relative band about the smoothed target counted as on target; also the smoothing band. */
export const ON_TARGET_TOLERANCE = 0.05;
/** An interval change is announced when it is at most this many seconds away. */
export const TRANSITION_WARNING_SECONDS = 10;
/** An instruction counts as fresh for this many seconds after it began. */
export const INSTRUCTION_FRESH_SECONDS = 15;

/** Trainer samples kept in the ring, and the window `power3s` averages. */
export const LIVE_WINDOW_MS = 3000;
/** A heart-rate reading older than this is not shown. */
export const HEART_RATE_FRESH_MS = 3000;
