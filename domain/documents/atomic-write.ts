// Writing a document through a temporary file in its own directory, and reading one back checked.
import { MAX_JSON_DEPTH, nestsDeeperThan } from "../validation/json-depth";
import type { LocalStoreDependencies } from "./dependencies";
import {
  parseEnvelope,
  serializeEnvelope,
  type EnvelopeFields,
  type ExpectedDocument,
  type LocalDocumentEnvelope,
} from "./envelope";
import {
  corrupt,
  fail,
  ioFailure,
  okValue,
  okWrite,
  type StoreResult,
  type WriteResult,
} from "./failures";
import { temporaryPathFor, WRITE_RESERVE_BYTES } from "./names";

export interface WriteOptions {
  bypassReserve?: boolean;
}

export async function atomicWrite(
  deps: LocalStoreDependencies,
  path: string,
  fields: EnvelopeFields,
  options: WriteOptions = {},
): Promise<WriteResult> {
  const fs = deps.fileSystem;
  let available: number;
  try {
    available = await fs.availableBytes();
  } catch {
    return ioFailure("availableBytes", path);
  }
  if (!options.bypassReserve && available < WRITE_RESERVE_BYTES) {
    return fail({
      kind: "low-storage",
      availableBytes: available,
      requiredBytes: WRITE_RESERVE_BYTES,
    });
  }
  let text: string;
  let temporary: string;
  // A payload nested deeper than a read accepts would be stored only to read back as corrupt.
  if (nestsDeeperThan(fields.payload, MAX_JSON_DEPTH)) return ioFailure("serialize", path);
  try {
    text = serializeEnvelope(fields, deps.sha256Text);
    temporary = temporaryPathFor(path, deps.random.randomBytes(8));
  } catch {
    return ioFailure("serialize", path);
  }
  try {
    await fs.writeText(temporary, text);
  } catch {
    return ioFailure("writeText", temporary);
  }
  try {
    await fs.move(temporary, path);
  } catch {
    // Beside a missing target the temporary file is kept: recovery turns it into the document.
    if (await existsQuietly(deps, path)) await removeQuietly(deps, temporary);
    return ioFailure("move", path);
  }
  return okWrite();
}

export async function readEnvelopeAt(
  deps: LocalStoreDependencies,
  path: string,
  expected: ExpectedDocument,
): Promise<StoreResult<LocalDocumentEnvelope | null>> {
  const fs = deps.fileSystem;
  try {
    if (!(await fs.exists(path))) return okValue(null);
  } catch {
    return ioFailure("exists", path);
  }
  let text: string;
  try {
    text = await fs.readText(path);
  } catch {
    return ioFailure("readText", path);
  }
  let parsed;
  try {
    parsed = parseEnvelope(text, expected, deps.sha256Text);
  } catch {
    return ioFailure("parseEnvelope", path);
  }
  if (!parsed.ok) return corrupt(expected.document, path, parsed.reason);
  return okValue(parsed.envelope);
}

export async function removeQuietly(deps: LocalStoreDependencies, path: string): Promise<void> {
  try {
    await deps.fileSystem.remove(path);
  } catch {
    // Best effort: a leftover file is cleaned up by the next recovery.
  }
}

async function existsQuietly(deps: LocalStoreDependencies, path: string): Promise<boolean> {
  try {
    return await deps.fileSystem.exists(path);
  } catch {
    return false;
  }
}

/** The clock's time as a UTC instant (YYYY-MM-DDTHH:MM:SS.sssZ). */
export function utcInstantOf(ms: number): string {
  return new Date(ms).toISOString();
}
