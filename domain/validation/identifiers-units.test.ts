import { describe, expect, it } from "vitest";
import {
  parseRiderAccountId,
  parseUuidV7,
  rideIdParser,
  riderAccountIdParser,
  uuidV7Parser,
} from "./identifiers";
import type { Parser } from "./parsers";
import { err, issue } from "./result";
import {
  byteCountParser,
  intensityPercentParser,
  parseUtcInstant,
  percentParser,
  positiveSecondsParser,
  secondsParser,
  sha256HexParser,
  tssParser,
  utcInstantParser,
  wattsParser,
} from "./units";

type Refusal = [code: string, message: string] | null;

const V7 = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
const V4 = "0190a1b2-c3d4-4e5f-9a6b-7c8d9e0f1a2b";
const V7_MESSAGE: Refusal = ["format", "expected a lowercase UUIDv7 string"];
const RFC_MESSAGE: Refusal = ["format", "expected a lowercase RFC 4122 UUID string"];

function check(parser: Parser<unknown>, value: unknown, refusal: Refusal) {
  const result = parser(value, "$.x");
  if (refusal === null) expect(result).toEqual({ ok: true, value });
  else expect(result).toEqual(err([issue("$.x", ...refusal)]));
}

describe("identifier parsers", () => {
  it.each<[string, Parser<unknown>, unknown, Refusal]>([
    ["v7 accepted", uuidV7Parser, V7, null],
    ["v4 is not a v7", uuidV7Parser, V4, V7_MESSAGE],
    ["upper case refused", uuidV7Parser, V7.toUpperCase(), V7_MESSAGE],
    ["braced form refused", uuidV7Parser, `{${V7}}`, V7_MESSAGE],
    ["variant c refused", uuidV7Parser, "0190a1b2-c3d4-7e5f-ca6b-7c8d9e0f1a2b", V7_MESSAGE],
    ["non-string", rideIdParser, 7, ["type", "expected a string"]],
    ["account id of version 4", riderAccountIdParser, V4, null],
    ["account id of version 7", riderAccountIdParser, V7, null],
    ["account id of version 9", riderAccountIdParser, V4.replace("-4e5f", "-9e5f"), RFC_MESSAGE],
    ["account id of version 0", riderAccountIdParser, V4.replace("-4e5f", "-0e5f"), RFC_MESSAGE],
    ["account id with a trailing newline", riderAccountIdParser, V4 + "\n", RFC_MESSAGE],
  ])("%s", (_name, parser, value, refusal) => check(parser, value, refusal));

  it("root forms start at $", () => {
    expect(parseUuidV7("x")).toEqual(
      err([issue("$", "format", "expected a lowercase UUIDv7 string")]),
    );
    expect(parseRiderAccountId(V4)).toEqual({ ok: true, value: V4 });
  });
});

describe("unit parsers", () => {
  const notNumber: Refusal = ["type", "expected a number"];
  it.each<[string, Parser<unknown>, unknown, Refusal]>([
    ["watts 250.1234", wattsParser, 250.1234, null],
    ["watts 250.12345", wattsParser, 250.12345, ["format", "expected at most 4 decimal places"]],
    ["watts 0", wattsParser, 0, ["range", "expected a positive number of watts"]],
    ["watts -5.123456", wattsParser, -5.123456, ["range", "expected a positive number of watts"]],
    ["watts NaN", wattsParser, NaN, ["non-finite", "expected a finite number"]],
    ["watts huge", wattsParser, 1e300, null],
    ["watts text", wattsParser, "250", notNumber],
    ["seconds 0", secondsParser, 0, null],
    ["seconds -1", secondsParser, -1, ["range", "expected a non-negative integer"]],
    ["positive seconds 0", positiveSecondsParser, 0, ["range", "expected a positive integer"]],
    ["percent -20.5", percentParser, -20.5, null],
    ["percent Infinity", percentParser, Infinity, ["non-finite", "expected a finite number"]],
    ["intensity 105", intensityPercentParser, 105, null],
    ["intensity 103", intensityPercentParser, 103, ["range", "expected a multiple of 5"]],
    ["intensity 0", intensityPercentParser, 0, ["range", "expected a positive intensity percent"]],
    [
      "intensity -5",
      intensityPercentParser,
      -5,
      ["range", "expected a positive intensity percent"],
    ],
    ["intensity 100.5", intensityPercentParser, 100.5, ["type", "expected an integer"]],
    ["tss -1", tssParser, -1, ["range", "expected a non-negative number"]],
    ["byte count 1.5", byteCountParser, 1.5, ["type", "expected an integer"]],
    ["sha hex", sha256HexParser, "ab".repeat(32), null],
    [
      "sha hex upper",
      sha256HexParser,
      "AB".repeat(32),
      ["format", "expected 64 lowercase hex characters"],
    ],
    [
      "sha hex 63",
      sha256HexParser,
      "a".repeat(63),
      ["format", "expected 64 lowercase hex characters"],
    ],
  ])("%s", (_name, parser, value, refusal) => check(parser, value, refusal));
});

describe("UTC instants", () => {
  const shape: Refusal = ["format", "expected an ISO-8601 UTC instant ending in 'Z'"];
  const unreal: Refusal = ["format", "expected a real UTC instant"];
  it.each<[unknown, Refusal]>([
    ["2024-02-29T00:00:00Z", null],
    ["2024-01-01T10:00:00.5Z", null],
    ["2024-01-01T10:00:00.123Z", null],
    ["2024-12-31T23:59:59.999Z", null],
    ["2023-02-29T00:00:00Z", unreal],
    ["2024-04-31T00:00:00Z", unreal],
    ["2024-01-01T24:00:00Z", unreal],
    ["2024-01-01T23:60:00Z", unreal],
    ["2024-01-01T23:59:60Z", unreal],
    ["2024-13-01T00:00:00Z", unreal],
    ["2024-01-01T10:00:00+00:00", shape],
    ["2024-01-01T10:00:00.1234Z", shape],
    ["2024-01-01T10:00:00", shape],
    ["2024-01-01 10:00:00Z", shape],
    ["２０２４-01-01T10:00:00Z", shape],
    [1704103200000, ["type", "expected a string"]],
  ])("%j", (value, refusal) => check(utcInstantParser, value, refusal));

  it("answers the text unchanged", () => {
    expect(parseUtcInstant("2024-01-01T10:00:00.5Z")).toEqual({
      ok: true,
      value: "2024-01-01T10:00:00.5Z",
    });
  });
});
