// Document names, paths and the names of temporary and quarantined files.
import { parseRiderAccountId } from "../validation/identifiers";

export const LOCAL_STORE_SCHEMA_VERSION = 1;
export const WRITE_RESERVE_BYTES = 10_485_760;
export const LOCAL_DOCUMENT_FORMAT = "velandro-local-document";
export const DOCUMENT_NAME = /^[a-z][a-z0-9-]{0,63}$/;
export const ROOT_DOCUMENT = "root";
export const ROOT_PATH = "local.json";
export const PARTITIONS_DIRECTORY = "partitions";
/** A temporary file of a write; the group is the document name ("local" for the root). */
export const TEMPORARY_FILE = /^\.([a-z][a-z0-9-]{0,63})\.json\.tmp-[0-9a-f]+$/;

export const STARTUP_DOCUMENTS = [
  "partition",
  "profile",
  "ftp-records",
  "catalog-pointer",
  "recording",
  "pending-deletions",
  "rides",
] as const;

export const KNOWN_DOCUMENTS = [
  ...STARTUP_DOCUMENTS,
  "account",
  "ride-sync",
  "generated-workouts",
  "voice-coach",
  "weekly-goal",
] as const;
export type KnownDocument = (typeof KNOWN_DOCUMENTS)[number];

export function isKnownDocument(name: string): name is KnownDocument {
  return (KNOWN_DOCUMENTS as readonly string[]).includes(name);
}

export function isDocumentName(name: string): boolean {
  return DOCUMENT_NAME.test(name);
}

export function isRiderAccountId(value: unknown): value is string {
  return typeof value === "string" && parseRiderAccountId(value).ok;
}

export function partitionDirectory(partitionId: string): string {
  return `${PARTITIONS_DIRECTORY}/${partitionId}`;
}

export function documentPath(partitionId: string, name: string): string {
  return `${partitionDirectory(partitionId)}/${name}.json`;
}

/** Lowercase hex, two digits a byte. */
export function hexOf(bytes: Uint8Array): string {
  let out = "";
  for (const b of bytes) out += b.toString(16).padStart(2, "0");
  return out;
}

export function directoryOf(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut < 0 ? "" : path.slice(0, cut);
}

export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function joinPath(directory: string, name: string): string {
  return directory === "" ? name : `${directory}/${name}`;
}

export function temporaryPathFor(target: string, random8: Uint8Array): string {
  return joinPath(directoryOf(target), `.${fileNameOf(target)}.tmp-${hexOf(random8)}`);
}

/** The document a temporary file belongs to, or null when the name is not a temporary file. */
export function temporaryGroup(fileName: string): string | null {
  return TEMPORARY_FILE.exec(fileName)?.[1] ?? null;
}
