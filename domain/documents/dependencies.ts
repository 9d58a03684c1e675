import type { LocalDocumentEnvelope } from "./envelope";
import type { LocalFileSystem } from "./local-file-system";

/** Turns an envelope of one schema version into one of the next version. */
export type MigrationStep = (
  envelope: LocalDocumentEnvelope,
) => LocalDocumentEnvelope | Promise<LocalDocumentEnvelope>;

export interface LocalStoreDependencies {
  fileSystem: LocalFileSystem;
  random: { randomBytes(n: number): Uint8Array };
  clock: { nowMs(): number };
  sha256Text: (text: string) => string;
  supportedSchemaVersion?: number;
  migrations?: ReadonlyMap<number, MigrationStep>;
}
