// The checksummed envelope every document is stored in, and its checked read.
import { canonicalSha256 } from "../hashing/canonical-json";
import { MAX_JSON_DEPTH, nestsDeeperThan } from "../validation/json-depth";
import { parseUtcInstant } from "../validation/units";
import type { CorruptReason } from "./failures";
import { isRiderAccountId, LOCAL_DOCUMENT_FORMAT } from "./names";

export type JsonValue =
  null | string | boolean | number | JsonValue[] | { [key: string]: JsonValue };

export interface LocalDocumentEnvelope {
  format: typeof LOCAL_DOCUMENT_FORMAT;
  schemaVersion: number;
  partitionId: string | null;
  document: string;
  revision: number;
  writtenAt: string;
  payloadSha256: string;
  payload: JsonValue;
}

/** The six fields a writer chooses; the format and checksum are derived. */
export type EnvelopeFields = Omit<LocalDocumentEnvelope, "format" | "payloadSha256">;

export interface ExpectedDocument {
  document: string;
  partitionId: string | null;
}

export type EnvelopeParse =
  { ok: true; envelope: LocalDocumentEnvelope } | { ok: false; reason: CorruptReason };

export function isJsonValue(value: unknown): value is JsonValue {
  if (value === null || typeof value === "string" || typeof value === "boolean") return true;
  if (typeof value === "number") return Number.isFinite(value);
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++)
      if (!(i in value) || !isJsonValue(value[i])) return false;
    return true;
  }
  if (typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return false;
  if (Object.getOwnPropertySymbols(value).length > 0) return false;
  return Object.values(value).every(isJsonValue);
}

export function buildEnvelope(
  fields: EnvelopeFields,
  sha256Text: (text: string) => string,
): LocalDocumentEnvelope {
  return {
    format: LOCAL_DOCUMENT_FORMAT,
    schemaVersion: fields.schemaVersion,
    partitionId: fields.partitionId,
    document: fields.document,
    revision: fields.revision,
    writtenAt: fields.writtenAt,
    payloadSha256: canonicalSha256(fields.payload, sha256Text),
    payload: fields.payload,
  };
}

export function serializeEnvelope(
  fields: EnvelopeFields,
  sha256Text: (text: string) => string,
): string {
  return JSON.stringify(buildEnvelope(fields, sha256Text));
}

export function envelopeFields(envelope: LocalDocumentEnvelope): EnvelopeFields {
  return {
    schemaVersion: envelope.schemaVersion,
    partitionId: envelope.partitionId,
    document: envelope.document,
    revision: envelope.revision,
    writtenAt: envelope.writtenAt,
    payload: envelope.payload,
  };
}

const isPositiveInteger = (v: unknown): v is number =>
  typeof v === "number" && Number.isInteger(v) && v > 0;
const SHA256_HEX = /^[0-9a-f]{64}$/;

/** Checks a stored envelope text; the first failing check names the reason. */
export function parseEnvelope(
  text: string,
  expected: ExpectedDocument,
  sha256Text: (text: string) => string,
): EnvelopeParse {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: "unreadable" };
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return { ok: false, reason: "unreadable" };
  }
  const e = value as Record<string, unknown>;
  if (!isPositiveInteger(e.schemaVersion)) return { ok: false, reason: "schema" };
  const formatOk =
    e.format === LOCAL_DOCUMENT_FORMAT &&
    typeof e.document === "string" &&
    e.document === expected.document &&
    (e.partitionId === null || typeof e.partitionId === "string") &&
    e.partitionId === expected.partitionId &&
    isPositiveInteger(e.revision) &&
    typeof e.writtenAt === "string" &&
    parseUtcInstant(e.writtenAt).ok &&
    typeof e.payloadSha256 === "string" &&
    SHA256_HEX.test(e.payloadSha256) &&
    // Bounded first: the walks below recurse once per level of the stored text.
    !nestsDeeperThan(e.payload, MAX_JSON_DEPTH) &&
    isJsonValue(e.payload) &&
    (e.partitionId === null || isRiderAccountId(e.partitionId));
  if (!formatOk) return { ok: false, reason: "format" };
  const payload = e.payload as JsonValue;
  if (canonicalSha256(payload, sha256Text) !== e.payloadSha256) {
    return { ok: false, reason: "checksum" };
  }
  return {
    ok: true,
    envelope: {
      format: LOCAL_DOCUMENT_FORMAT,
      schemaVersion: e.schemaVersion,
      partitionId: e.partitionId as string | null,
      document: e.document as string,
      revision: e.revision as number,
      writtenAt: e.writtenAt as string,
      payloadSha256: e.payloadSha256 as string,
      payload,
    },
  };
}
