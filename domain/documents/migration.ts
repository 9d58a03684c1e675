// Bringing an envelope of an older schema version up to the supported one, a step at a time.
import type { LocalStoreDependencies } from "./dependencies";
import {
  envelopeFields,
  parseEnvelope,
  serializeEnvelope,
  type LocalDocumentEnvelope,
} from "./envelope";
import { corrupt, ioFailure, unsupported, type Failed } from "./failures";

export type MigrationResult = { ok: true; envelope: LocalDocumentEnvelope } | Failed;

export async function migrateEnvelope(
  deps: LocalStoreDependencies,
  source: { document: string; path: string; envelope: LocalDocumentEnvelope },
  target: number,
): Promise<MigrationResult> {
  let envelope = source.envelope;
  while (envelope.schemaVersion < target) {
    const version = envelope.schemaVersion;
    const step = deps.migrations?.get(version);
    if (!step) return unsupported(version, target);
    let next: LocalDocumentEnvelope;
    try {
      next = await step(envelope);
    } catch {
      return ioFailure("migration", source.path);
    }
    if (typeof next !== "object" || next === null) return ioFailure("migration", source.path);
    if (next.schemaVersion !== version + 1) return unsupported(next.schemaVersion, target);
    let reparsed;
    try {
      const text = serializeEnvelope(envelopeFields(next), deps.sha256Text);
      reparsed = parseEnvelope(
        text,
        { document: source.document, partitionId: source.envelope.partitionId },
        deps.sha256Text,
      );
    } catch {
      return ioFailure("migration", source.path);
    }
    if (!reparsed.ok) return corrupt(source.document, source.path, reparsed.reason);
    envelope = reparsed.envelope;
  }
  return { ok: true, envelope };
}
