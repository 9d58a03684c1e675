// Reads the cycling sessions of any FIT activity the rider imports: the start and timer time of
// each. No privacy rules apply here; developer fields and foreign messages are simply ignored,
// and compressed timestamp headers, which devices write, are expanded for the decoder.
// Refusals are thrown as one of three messages; nothing else escapes.
import { MESG_NUM, fitIntegrityPasses, readFitMessages, type FitMessage } from "./codec";
import { decodedTimeMs } from "./fit-time";

export interface ImportedSession {
  readonly startMs: number;
  readonly seconds: number;
}

export const MIN_IMPORT_BYTES = 14;
export const MAX_IMPORT_BYTES = 5_000_000;
const MAX_SESSION_SECONDS = 86_400;

export function cyclingSessions(bytes: Uint8Array): ImportedSession[] {
  if (
    !(bytes instanceof Uint8Array) ||
    bytes.length < MIN_IMPORT_BYTES ||
    bytes.length > MAX_IMPORT_BYTES
  )
    throw new Error("Invalid size");
  if (!fitIntegrityPasses(bytes)) throw new Error("Invalid FIT");
  const sessions = readSessions(bytes);
  if (sessions === null || sessions.length === 0) throw new Error("Missing cycling session");
  return sessions;
}

/** The kept sessions, or null when the read failed or a cycling session is unusable. */
function readSessions(bytes: Uint8Array): ImportedSession[] | null {
  let messages: readonly FitMessage[];
  try {
    const read = readFitMessages(bytes, { expandCompressedTimestamps: true });
    if (read.errors.length > 0) return null;
    messages = read.messages;
  } catch {
    return null;
  }
  const kept: ImportedSession[] = [];
  for (const message of messages) {
    if (message.mesgNum !== MESG_NUM.session || !isCycling(message.fields.sport)) continue;
    const seconds = message.fields.totalTimerTime;
    const startMs = decodedTimeMs(message.fields.startTime);
    if (
      typeof seconds !== "number" ||
      !(seconds >= 1 && seconds <= MAX_SESSION_SECONDS) ||
      startMs === null
    )
      return null;
    kept.push({ startMs, seconds });
  }
  return kept;
}

const isCycling = (sport: unknown) => sport === "cycling" || sport === 2;
