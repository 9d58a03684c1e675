// Opening the local store: directories, recovery, the root pointer, the active partition and a
// check of the start-up documents. All opens run one after another.
import { createUuidV7 } from "../validation/uuid-v7";
import { atomicWrite, readEnvelopeAt, removeQuietly, utcInstantOf } from "./atomic-write";
import type { LocalStoreDependencies } from "./dependencies";
import { envelopeFields, type LocalDocumentEnvelope } from "./envelope";
import {
  corrupt,
  fail,
  ioFailure,
  okValue,
  unsupported,
  type Failed,
  type StoreResult,
} from "./failures";
import { parseKnownPayload } from "./known-payloads";
import { migrateEnvelope } from "./migration";
import {
  documentPath,
  isRiderAccountId,
  LOCAL_STORE_SCHEMA_VERSION,
  partitionDirectory,
  PARTITIONS_DIRECTORY,
  ROOT_DOCUMENT,
  ROOT_PATH,
  STARTUP_DOCUMENTS,
  WRITE_RESERVE_BYTES,
} from "./names";
import { createPartition, type Partition } from "./partition";
import { recoverTemporaryDocuments } from "./recovery";
import { rootPayloadParser } from "./payload-table";
import { serializeOpenTask } from "./task-chains";

export type OpenResult = { ok: true; partition: Partition } | Failed;

export function openLocalStore(deps: LocalStoreDependencies): Promise<OpenResult> {
  return serializeOpenTask(() => openNow(deps));
}

async function openNow(deps: LocalStoreDependencies): Promise<OpenResult> {
  const fs = deps.fileSystem;
  const version = deps.supportedSchemaVersion ?? LOCAL_STORE_SCHEMA_VERSION;
  try {
    await fs.ensureDirectory("");
    await fs.ensureDirectory(PARTITIONS_DIRECTORY);
  } catch {
    return ioFailure("ensureDirectory", PARTITIONS_DIRECTORY);
  }
  const recovered = await recoverTemporaryDocuments(deps);
  if (!recovered.ok) return recovered;

  const root = await readEnvelopeAt(deps, ROOT_PATH, {
    document: ROOT_DOCUMENT,
    partitionId: null,
  });
  if (!root.ok) return root;
  const writeBack: { path: string; envelope: LocalDocumentEnvelope }[] = [];
  let activeId: string;
  if (root.value === null) {
    const survivor = await adoptSingleSurvivingPartition(deps, version);
    if (!survivor.ok) return survivor;
    if (survivor.value === null) return createFirstPartition(deps, version);
    activeId = survivor.value;
  } else {
    const checked = await checkedMigration(deps, ROOT_DOCUMENT, ROOT_PATH, root.value, version);
    if (!checked.ok) return checked;
    const payload = rootPayloadParser(checked.envelope.payload, "$");
    if (!payload.ok) return corrupt(ROOT_DOCUMENT, ROOT_PATH, "payload");
    if (checked.envelope.schemaVersion !== root.value.schemaVersion) {
      writeBack.push({ path: ROOT_PATH, envelope: checked.envelope });
    }
    activeId = payload.value.activePartitionId;
  }

  const directory = partitionDirectory(activeId);
  try {
    if (!(await fs.exists(directory))) return createFirstPartition(deps, version);
  } catch {
    return ioFailure("exists", directory);
  }
  try {
    await fs.ensureDirectory(`${directory}/recordings`);
    await fs.ensureDirectory(`${directory}/rides`);
  } catch {
    return ioFailure("ensureDirectory", directory);
  }

  for (const document of STARTUP_DOCUMENTS) {
    const path = documentPath(activeId, document);
    const read = await readEnvelopeAt(deps, path, { document, partitionId: activeId });
    if (!read.ok) return read;
    if (read.value === null) continue;
    const checked = await checkedMigration(deps, document, path, read.value, version);
    if (!checked.ok) return checked;
    let accepted: boolean;
    try {
      accepted = parseKnownPayload(document, checked.envelope.payload);
    } catch {
      accepted = false;
    }
    if (!accepted) return corrupt(document, path, "payload");
    if (checked.envelope.schemaVersion !== read.value.schemaVersion) {
      writeBack.push({ path, envelope: checked.envelope });
    }
  }

  for (const { path, envelope } of writeBack) {
    const written = await atomicWrite(deps, path, envelopeFields(envelope));
    if (!written.ok) return written;
  }
  return { ok: true, partition: createPartition(deps, activeId, version) };
}

async function checkedMigration(
  deps: LocalStoreDependencies,
  document: string,
  path: string,
  envelope: LocalDocumentEnvelope,
  version: number,
) {
  if (envelope.schemaVersion > version) return unsupported(envelope.schemaVersion, version);
  return migrateEnvelope(deps, { document, path, envelope }, version);
}

/** Makes a new partition and points the root at it. */
export async function createFirstPartition(
  deps: LocalStoreDependencies,
  version: number,
): Promise<OpenResult> {
  const fs = deps.fileSystem;
  let available: number;
  try {
    available = await fs.availableBytes();
  } catch {
    return ioFailure("availableBytes", ROOT_PATH);
  }
  if (available < WRITE_RESERVE_BYTES) {
    return fail({
      kind: "low-storage",
      availableBytes: available,
      requiredBytes: WRITE_RESERVE_BYTES,
    });
  }
  let partitionId: string;
  let createdAt: string;
  try {
    const now = deps.clock.nowMs();
    partitionId = createUuidV7({
      nowMs: () => now,
      randomBytes: (n) => deps.random.randomBytes(n),
    });
    if (!isRiderAccountId(partitionId)) return ioFailure("createUuidV7", ROOT_PATH);
    createdAt = utcInstantOf(now);
  } catch {
    return ioFailure("createUuidV7", ROOT_PATH);
  }
  const directory = partitionDirectory(partitionId);
  let existed: boolean;
  try {
    existed = await fs.exists(directory);
  } catch {
    return ioFailure("exists", directory);
  }
  const undo = async (failure: Failed): Promise<Failed> => {
    if (!existed) await removeQuietly(deps, directory);
    return failure;
  };
  try {
    await fs.ensureDirectory(directory);
    await fs.ensureDirectory(`${directory}/recordings`);
    await fs.ensureDirectory(`${directory}/rides`);
  } catch {
    return undo(ioFailure("ensureDirectory", directory));
  }
  const partition = await atomicWrite(deps, documentPath(partitionId, "partition"), {
    schemaVersion: version,
    partitionId,
    document: "partition",
    revision: 1,
    writtenAt: createdAt,
    payload: { partitionId, createdAt },
  });
  if (!partition.ok) return undo(partition);
  const root = await writeRoot(deps, version, partitionId, createdAt);
  if (!root.ok) return undo(root);
  return { ok: true, partition: createPartition(deps, partitionId, version) };
}

function writeRoot(
  deps: LocalStoreDependencies,
  version: number,
  activePartitionId: string,
  writtenAt: string,
) {
  return atomicWrite(deps, ROOT_PATH, {
    schemaVersion: version,
    partitionId: null,
    document: ROOT_DOCUMENT,
    revision: 1,
    writtenAt,
    payload: { activePartitionId },
  });
}

/** With no root, a single partition directory left on disk becomes the active one. */
export async function adoptSingleSurvivingPartition(
  deps: LocalStoreDependencies,
  version: number,
): Promise<StoreResult<string | null>> {
  const fs = deps.fileSystem;
  let entries: string[];
  try {
    entries = await fs.list(PARTITIONS_DIRECTORY);
  } catch {
    return ioFailure("list", PARTITIONS_DIRECTORY);
  }
  const candidates: string[] = [];
  for (const entry of entries) {
    if (!isRiderAccountId(entry)) continue;
    try {
      await fs.list(partitionDirectory(entry));
    } catch {
      return ioFailure("list", partitionDirectory(entry));
    }
    candidates.push(entry);
  }
  if (candidates.length !== 1) return okValue(null);
  const survivor = candidates[0]!;
  let writtenAt: string;
  try {
    writtenAt = utcInstantOf(deps.clock.nowMs());
  } catch {
    return ioFailure("nowMs", ROOT_PATH);
  }
  const written = await writeRoot(deps, version, survivor, writtenAt);
  if (!written.ok) return written;
  return okValue(survivor);
}
