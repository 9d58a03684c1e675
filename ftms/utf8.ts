// Strict UTF-8 for the Device Information strings: overlong forms, surrogates and values past
// U+10FFFF are refused at the byte that breaks the rule.
import { fail, ok, type Result } from "./result";

/** Sequence length and the allowed range of the second byte, by leading byte. */
function leadRule(lead: number): { length: number; low: number; high: number } | null {
  if (lead >= 0xc2 && lead <= 0xdf) return { length: 2, low: 0x80, high: 0xbf };
  if (lead === 0xe0) return { length: 3, low: 0xa0, high: 0xbf };
  if (lead === 0xed) return { length: 3, low: 0x80, high: 0x9f };
  if (lead >= 0xe1 && lead <= 0xef) return { length: 3, low: 0x80, high: 0xbf };
  if (lead === 0xf0) return { length: 4, low: 0x90, high: 0xbf };
  if (lead === 0xf4) return { length: 4, low: 0x80, high: 0x8f };
  if (lead >= 0xf1 && lead <= 0xf3) return { length: 4, low: 0x80, high: 0xbf };
  return null;
}

export function decodeUtf8String(bytes: Uint8Array): Result<string> {
  let text = "";
  let i = 0;
  while (i < bytes.length) {
    const lead = bytes[i]!;
    if (lead <= 0x7f) {
      text += String.fromCharCode(lead);
      i += 1;
      continue;
    }
    const rule = leadRule(lead);
    if (!rule) return fail(`$[${i}]`, "format", "invalid UTF-8 leading byte");
    if (i + rule.length > bytes.length) {
      return fail(`$[${i}]`, "format", "UTF-8 sequence is truncated");
    }
    let code = lead & (0xff >> (rule.length + 1));
    for (let k = i + 1; k < i + rule.length; k++) {
      const b = bytes[k]!;
      const [low, high] = k === i + 1 ? [rule.low, rule.high] : [0x80, 0xbf];
      if (b < low || b > high) return fail(`$[${k}]`, "format", "invalid UTF-8 continuation byte");
      code = (code << 6) | (b & 0x3f);
    }
    text += String.fromCodePoint(code);
    i += rule.length;
  }
  return ok(text);
}
