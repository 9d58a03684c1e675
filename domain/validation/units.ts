// Unit parsers: watts, seconds, percents, energy, training load, instants, digests, versions.
import { patternParser } from "./identifiers";
import {
  atRoot,
  integer,
  nonNegativeInteger,
  nonNegativeNumber,
  number,
  positiveInteger,
  type Parser,
} from "./parsers";
import { err, issue, ok } from "./result";

export const wattsParser: Parser<number> = (value, path) => {
  const parsed = number(value, path);
  if (!parsed.ok) return parsed;
  const watts = parsed.value;
  if (watts <= 0) return err([issue(path, "range", "expected a positive number of watts")]);
  if (Number(watts.toFixed(4)) !== watts) {
    return err([issue(path, "format", "expected at most 4 decimal places")]);
  }
  return parsed;
};
export const parseWatts = atRoot(wattsParser);

export const secondsParser: Parser<number> = nonNegativeInteger;
export const parseSeconds = atRoot(secondsParser);

export const positiveSecondsParser: Parser<number> = positiveInteger;

export const percentParser: Parser<number> = number;
export const parsePercent = atRoot(percentParser);

export const intensityPercentParser: Parser<number> = (value, path) => {
  const parsed = integer(value, path);
  if (!parsed.ok) return parsed;
  if (parsed.value <= 0) {
    return err([issue(path, "range", "expected a positive intensity percent")]);
  }
  if (parsed.value % 5 !== 0) return err([issue(path, "range", "expected a multiple of 5")]);
  return parsed;
};
export const parseIntensityPercent = atRoot(intensityPercentParser);

export const kilojoulesParser: Parser<number> = nonNegativeNumber;
export const parseKilojoules = atRoot(kilojoulesParser);

export const tssParser: Parser<number> = nonNegativeNumber;
export const parseTss = atRoot(tssParser);

export const intensityFactorParser: Parser<number> = nonNegativeNumber;
export const parseIntensityFactor = atRoot(intensityFactorParser);

const UTC_INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d{1,3})?Z$/;

/** The input written in the date's own form: the fraction padded to three digits. */
function withMillisecondFraction(text: string): string {
  const dot = text.indexOf(".");
  if (dot < 0) return text.slice(0, -1) + ".000Z";
  return text.slice(0, dot + 1) + text.slice(dot + 1, -1).padEnd(3, "0") + "Z";
}

export const utcInstantParser: Parser<string> = (value, path) => {
  if (typeof value !== "string") return err([issue(path, "type", "expected a string")]);
  if (!UTC_INSTANT.test(value)) {
    return err([issue(path, "format", "expected an ISO-8601 UTC instant ending in 'Z'")]);
  }
  // Date rolls impossible days and hours over (and gives NaN for second 60), so a real instant is
  // one that survives the round trip.
  const ms = Date.parse(value);
  if (Number.isNaN(ms) || new Date(ms).toISOString() !== withMillisecondFraction(value)) {
    return err([issue(path, "format", "expected a real UTC instant")]);
  }
  return ok(value);
};
export const parseUtcInstant = atRoot(utcInstantParser);

export const sha256HexParser = patternParser(
  /^[0-9a-f]{64}$/,
  "expected 64 lowercase hex characters",
);
export const parseSha256Hex = atRoot(sha256HexParser);

export const contentSchemaVersionParser: Parser<number> = positiveInteger;
export const parseContentSchemaVersion = atRoot(contentSchemaVersionParser);

export const catalogRevisionParser: Parser<number> = positiveInteger;
export const parseCatalogRevision = atRoot(catalogRevisionParser);

export const byteCountParser: Parser<number> = nonNegativeInteger;
export const parseByteCount = atRoot(byteCountParser);
