// The one door to the FIT library: encoding, the integrity check and the full read.
//
// The library's traps are kept here:
// - the encoder takes enum values as numbers or camel-case names ("user_marker" throws), so the
//   writer passes numbers;
// - a date_time given as a Date is truncated, so callers pass whole FIT seconds;
// - the encoder checks no ranges (a power of 70,000 goes through), so the writer's limits are
//   the only guard;
// - the decoder merges heart rates and hides unknown fields unless told otherwise, and hands the
//   message number beside the message rather than inside it;
// - the decoder gives up on compressed timestamp headers, which it reports as a read error; reads
//   of imported files expand those headers first.
import { CrcCalculator, Decoder, Encoder, Stream, type Mesg } from "@garmin/fitsdk";
import { expandCompressedTimestamps } from "./compressed-timestamps";

export const MESG_NUM = Object.freeze({
  fileId: 0,
  zonesTarget: 7,
  session: 18,
  lap: 19,
  record: 20,
  event: 21,
  activity: 34,
});

/** One message as written or read: its global number and its fields by profile name. */
export interface FitMessage {
  readonly mesgNum: number;
  readonly fields: Readonly<Record<string, unknown>>;
}

export interface FitRead {
  readonly messages: readonly FitMessage[];
  /** Empty when the file decoded cleanly. */
  readonly errors: readonly unknown[];
}

/** Encodes the messages in order and answers the complete file. Throws when the library fails. */
export function encodeFitMessages(messages: Iterable<FitMessage>): Uint8Array {
  const encoder = new Encoder();
  for (const message of messages) encoder.onMesg(message.mesgNum, message.fields as Mesg);
  return encoder.close();
}

/** The header, data size and file CRC check; never throws. */
export function fitIntegrityPasses(bytes: Uint8Array): boolean {
  try {
    return new Decoder(Stream.fromByteArray(bytes)).checkIntegrity();
  } catch {
    return false;
  }
}

export interface ReadOptions {
  /** Rewrite compressed timestamp headers into normal messages before decoding. */
  readonly expandCompressedTimestamps?: boolean;
}

/**
 * Every message in file order, unknown fields included (keyed by field number) and heart rates
 * left where they were written. Read errors are answered, not thrown; the library may still throw
 * on input it cannot even open.
 */
export function readFitMessages(bytes: Uint8Array, options: ReadOptions = {}): FitRead {
  const messages: FitMessage[] = [];
  const input = options.expandCompressedTimestamps
    ? (expandCompressedTimestamps(bytes, (buffer, start, end) =>
        CrcCalculator.calculateCRC(buffer, start, end),
      ) ?? bytes)
    : bytes;
  const decoder = new Decoder(Stream.fromByteArray(input));
  const { errors } = decoder.read({
    includeUnknownData: true,
    mergeHeartRates: false,
    mesgListener: (mesgNum: number, fields: unknown) => {
      messages.push({ mesgNum, fields: fields as Record<string, unknown> });
    },
  });
  return { messages, errors };
}
