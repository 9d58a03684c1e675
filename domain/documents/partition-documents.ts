// Serialised access to the documents of one partition: every operation is one task on the
// partition's chain; `transaction` hands a function the same operations unserialised.
import type { Parser } from "../validation/parsers";
import { atomicWrite, readEnvelopeAt, utcInstantOf, type WriteOptions } from "./atomic-write";
import type { LocalStoreDependencies } from "./dependencies";
import type { LocalDocumentEnvelope } from "./envelope";
import {
  corrupt,
  invalidPayload,
  ioFailure,
  okValue,
  okWrite,
  unsupported,
  type Failed,
  type StoreResult,
  type WriteResult,
} from "./failures";
import { parseKnownPayload } from "./known-payloads";
import { envelopeFields } from "./envelope";
import { migrateEnvelope } from "./migration";
import { documentPath, isDocumentName } from "./names";
import { recoverDocumentTemps, removeDocumentTemps } from "./recovery";
import { serializePartitionTask } from "./task-chains";

export interface DocumentOperations {
  read<T>(name: string, parser: Parser<T>): Promise<StoreResult<T | null>>;
  write(name: string, payload: unknown, options?: WriteOptions): Promise<WriteResult>;
  clear(name: string): Promise<WriteResult>;
  sweepTemps(name: string): Promise<WriteResult>;
}

export interface PartitionDocuments extends DocumentOperations {
  transaction<R>(fn: (operations: DocumentOperations) => Promise<R>): Promise<R>;
}

const RESERVED = "partition";

export function createPartitionDocuments(
  deps: LocalStoreDependencies,
  partitionId: string,
  version: number,
): PartitionDocuments {
  const direct = directOperations(deps, partitionId, version);
  const serial = <R>(task: () => Promise<R>) => serializePartitionTask(partitionId, task);
  return {
    read: (name, parser) => serial(() => direct.read(name, parser)),
    write: (name, payload, options) => serial(() => direct.write(name, payload, options)),
    clear: (name) => serial(() => direct.clear(name)),
    sweepTemps: (name) => serial(() => direct.sweepTemps(name)),
    transaction: (fn) => serial(() => fn(direct)),
  };
}

function directOperations(
  deps: LocalStoreDependencies,
  partitionId: string,
  version: number,
): DocumentOperations {
  /** The current envelope, migrated; temporary files of an absent document are restored first. */
  async function current(
    name: string,
    path: string,
  ): Promise<
    StoreResult<{ stored: LocalDocumentEnvelope; migrated: LocalDocumentEnvelope } | null>
  > {
    const expected = { document: name, partitionId };
    let read = await readEnvelopeAt(deps, path, expected);
    if (read.ok && read.value === null) {
      const recovered = await recoverDocumentTemps(deps, partitionId, name);
      if (!recovered.ok) return recovered;
      read = await readEnvelopeAt(deps, path, expected);
    }
    if (!read.ok) return read;
    if (read.value === null) return okValue(null);
    const stored = read.value;
    if (stored.schemaVersion > version) return unsupported(stored.schemaVersion, version);
    const migrated = await migrateEnvelope(
      deps,
      { document: name, path, envelope: stored },
      version,
    );
    if (!migrated.ok) return migrated;
    return okValue({ stored, migrated: migrated.envelope });
  }

  const badName = (name: string): Failed | null =>
    isDocumentName(name) ? null : ioFailure("document-name", name);

  return {
    async read<T>(name: string, parser: Parser<T>): Promise<StoreResult<T | null>> {
      const refused = badName(name);
      if (refused) return refused;
      const path = documentPath(partitionId, name);
      const found = await current(name, path);
      if (!found.ok) return found;
      if (found.value === null) return okValue(null);
      const { stored, migrated } = found.value;
      let parsed;
      try {
        parsed = parser(migrated.payload, "$");
      } catch {
        return corrupt(name, path, "payload");
      }
      if (!parsed.ok) return corrupt(name, path, "payload");
      if (migrated.schemaVersion !== stored.schemaVersion) {
        const written = await atomicWrite(deps, path, envelopeFields(migrated));
        if (!written.ok) return written;
      }
      return okValue(parsed.value);
    },

    async write(name, payload, options = {}) {
      const refused = badName(name);
      if (refused) return refused;
      const path = documentPath(partitionId, name);
      if (name === RESERVED) return ioFailure("reserved-document", path);
      // A corrupt document blocks writes until it is moved aside.
      const found = await current(name, path);
      if (!found.ok) return found;
      let accepted: boolean;
      try {
        accepted = parseKnownPayload(name, payload);
      } catch {
        accepted = false;
      }
      if (!accepted) return invalidPayload(name);
      let writtenAt: string;
      try {
        writtenAt = utcInstantOf(deps.clock.nowMs());
      } catch {
        return ioFailure("clock", path);
      }
      return atomicWrite(
        deps,
        path,
        {
          schemaVersion: version,
          partitionId,
          document: name,
          revision: (found.value?.migrated.revision ?? 0) + 1,
          writtenAt,
          payload: payload as LocalDocumentEnvelope["payload"],
        },
        options,
      );
    },

    async clear(name) {
      const refused = badName(name);
      if (refused) return refused;
      const path = documentPath(partitionId, name);
      if (name === RESERVED) return ioFailure("reserved-document", path);
      try {
        await deps.fileSystem.remove(path);
      } catch {
        return ioFailure("remove", path);
      }
      return removeDocumentTemps(deps, partitionId, name);
    },

    async sweepTemps(name) {
      const refused = badName(name);
      if (refused) return refused;
      const path = documentPath(partitionId, name);
      let present: boolean;
      try {
        present = await deps.fileSystem.exists(path);
      } catch {
        return ioFailure("exists", path);
      }
      return present ? removeDocumentTemps(deps, partitionId, name) : okWrite();
    },
  };
}
