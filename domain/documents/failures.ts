// Failure values of the document store. Nothing in the store throws; every step answers one of these.
export type IoOperation =
  | "availableBytes"
  | "serialize"
  | "writeText"
  | "move"
  | "exists"
  | "readText"
  | "parseEnvelope"
  | "ensureDirectory"
  | "list"
  | "createUuidV7"
  | "nowMs"
  | "clock"
  | "document-name"
  | "reserved-document"
  | "remove"
  | "remove-temp"
  | "recover-temp"
  | "migration"
  | "quarantine-exists";

export type CorruptReason = "unreadable" | "schema" | "format" | "checksum" | "payload";

export type StoreFailure =
  | { kind: "io"; operation: IoOperation; path: string }
  | { kind: "corrupt"; document: string; path: string; reason: CorruptReason }
  | { kind: "unsupported-schema"; found: number; supported: number }
  | { kind: "low-storage"; availableBytes: number; requiredBytes: number }
  | { kind: "invalid-payload"; document: string }
  | { kind: "conflict"; document: string }
  | { kind: "pending-recording"; recordingId: string };

export type Failed = { ok: false; failure: StoreFailure };
export type StoreResult<T> = { ok: true; value: T } | Failed;
export type WriteResult = { ok: true } | Failed;

export const fail = (failure: StoreFailure): Failed => ({ ok: false, failure });
export const ioFailure = (operation: IoOperation, path: string): Failed =>
  fail({ kind: "io", operation, path });
export const corrupt = (document: string, path: string, reason: CorruptReason): Failed =>
  fail({ kind: "corrupt", document, path, reason });
export const unsupported = (found: number, supported: number): Failed =>
  fail({ kind: "unsupported-schema", found, supported });
export const invalidPayload = (document: string): Failed =>
  fail({ kind: "invalid-payload", document });
export const conflict = (document: string): Failed => fail({ kind: "conflict", document });
export const okWrite = (): WriteResult => ({ ok: true });
export const okValue = <T>(value: T): { ok: true; value: T } => ({ ok: true, value });
