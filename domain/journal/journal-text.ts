// Scanning a journal's text for its valid prefix. A crash can leave a torn last line; a hand edit
// or an older build can leave anything. The valid prefix ends before the first line that is torn
// (no newline after it), empty, unparsable or out of sequence.
import { parseJournalLine, type JournalLine } from "./journal-line";

export interface JournalTextScan {
  readonly lines: readonly JournalLine[];
  /** UTF-8 bytes of the valid prefix. */
  readonly goodByteLength: number;
  /** UTF-8 byte offset of the first bad line, or null when the whole text is valid. */
  readonly corruptFrom: number | null;
}

/** UTF-8 length of a string, counting a lone surrogate as the 3-byte replacement character. */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** The scan, with the valid prefix's length in UTF-16 units for cutting the string itself. */
export function scanJournalText(text: string): JournalTextScan & { readonly goodLength: number } {
  const lines: JournalLine[] = [];
  let at = 0;
  let bytes = 0;
  while (at < text.length) {
    const end = text.indexOf("\n", at);
    if (end < 0) break;
    const piece = text.slice(at, end);
    if (piece.length === 0) break;
    const parsed = parseJournalLine(piece);
    if (!parsed.ok || parsed.value.seq !== lines.length + 1) break;
    lines.push(parsed.value);
    bytes += utf8ByteLength(piece) + 1;
    at = end + 1;
  }
  return {
    lines,
    goodByteLength: bytes,
    corruptFrom: at === text.length ? null : bytes,
    goodLength: at,
  };
}

export function parseJournalText(text: string): JournalTextScan {
  const { lines, goodByteLength, corruptFrom } = scanJournalText(text);
  return { lines, goodByteLength, corruptFrom };
}
