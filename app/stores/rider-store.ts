// The page's one rider store: it opens the local store, holds the active partition with the
// profile, the FTP history and the current FTP, and offers the profile, FTP, erase and
// quarantine actions. Nothing throws to the screens; failures are store failure values.
import { classifyFtp } from "../../domain/ftp/classify-ftp";
import {
  notifyCurrentFtpChanged,
  setCurrentFtpProvider,
  type CurrentFtp,
} from "../../domain/ftp/current-ftp";
import { createUuidV7 } from "../../domain/validation/uuid-v7";
import { utcInstantOf } from "../../domain/documents/atomic-write";
import type { LocalStoreDependencies } from "../../domain/documents/dependencies";
import {
  invalidPayload,
  ioFailure,
  conflict,
  type StoreFailure,
  type StoreResult,
} from "../../domain/documents/failures";
import { documentPath, isRiderAccountId } from "../../domain/documents/names";
import { openLocalStore } from "../../domain/documents/open-store";
import type { Partition } from "../../domain/documents/partition";
import { ftpRecordParser, riderProfileParser } from "../../domain/documents/payload-table";
import { quarantineDocument } from "../../domain/documents/quarantine";
import type { FtpRecord, RiderProfile } from "../../domain/documents/repositories";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings/locale";

export type RiderStoreState =
  | { kind: "loading" }
  | {
      kind: "ready";
      partition: Partition;
      profile: RiderProfile | null;
      ftpRecords: readonly FtpRecord[];
      currentFtp: FtpRecord | null;
      recordingPending: boolean;
    }
  | { kind: "failed"; failure: StoreFailure; partitionId: string | null };

type Ready = Extract<RiderStoreState, { kind: "ready" }>;

export interface ProfilePatch {
  displayName?: string | null;
  currentFtpRecordId?: string | null;
  unitSystem?: RiderProfile["unitSystem"];
  interfaceLocale?: RiderProfile["interfaceLocale"];
}

const DEFAULT_LOCALE = "es-MX";

let deps: LocalStoreDependencies | null = null;
let state: RiderStoreState = { kind: "loading" };
let firstLoad: Promise<RiderStoreState> | null = null;
let runningLoad: Promise<RiderStoreState> | null = null;
let ftpInFlight = false;
let currentFtpValue: CurrentFtp | null = null;
const subscribers = new Set<() => void>();

export function getRiderStoreState(): RiderStoreState {
  return state;
}

export function subscribeRiderStore(listener: () => void): () => void {
  subscribers.add(listener);
  return () => {
    subscribers.delete(listener);
  };
}

export function initRiderStore(dependencies: LocalStoreDependencies): Promise<RiderStoreState> {
  if (firstLoad) return firstLoad;
  deps = dependencies;
  firstLoad = startLoad(dependencies);
  return firstLoad;
}

export function reopenRiderStore(): Promise<RiderStoreState> {
  if (!deps) return Promise.resolve(state);
  if (runningLoad) return runningLoad;
  setState({ kind: "loading" });
  return startLoad(deps);
}

// A load that throws instead of answering a failure still ends: the store reads as failed and
// the next reopen starts afresh instead of sharing the rejected load.
const LOAD_THREW: StoreFailure = { kind: "io", operation: "readText", path: "" };

function startLoad(dependencies: LocalStoreDependencies): Promise<RiderStoreState> {
  const run = load(dependencies)
    .catch((): RiderStoreState => failed(LOAD_THREW, null))
    .then((next) => {
      runningLoad = null;
      setState(next);
      return next;
    });
  runningLoad = run;
  return run;
}

function failed(failure: StoreFailure, partitionId: string | null): RiderStoreState {
  return { kind: "failed", failure, partitionId };
}

/** The partition a failure happened in, when its path names one. */
function partitionOfFailure(failure: StoreFailure): string | null {
  if (!("path" in failure)) return null;
  const match = /^partitions\/([^/]+)\//.exec(failure.path);
  return match && isRiderAccountId(match[1]) ? match[1]! : null;
}

async function load(dependencies: LocalStoreDependencies): Promise<RiderStoreState> {
  const opened = await openLocalStore(dependencies);
  if (!opened.ok) return failed(opened.failure, partitionOfFailure(opened.failure));
  const partition = opened.partition;
  const profile = await partition.profile.read();
  if (!profile.ok) return failed(profile.failure, partition.partitionId);
  const records = await partition.ftpRecords.list();
  if (!records.ok) return failed(records.failure, partition.partitionId);
  const recording = await partition.recording.read();
  if (!recording.ok) return failed(recording.failure, partition.partitionId);
  return {
    kind: "ready",
    partition,
    profile: profile.value,
    ftpRecords: records.value,
    currentFtp: currentRecordOf(profile.value, records.value),
    recordingPending: recording.value !== null,
  };
}

function currentRecordOf(
  profile: RiderProfile | null,
  records: readonly FtpRecord[],
): FtpRecord | null {
  if (!profile || profile.currentFtpRecordId === null) return null;
  return records.find((r) => r.id === profile.currentFtpRecordId) ?? null;
}

function setState(next: RiderStoreState): void {
  state = next;
  const record = next.kind === "ready" ? next.currentFtp : null;
  // A fresh object only when the value changes, so screens see a stable snapshot.
  if (record === null) currentFtpValue = null;
  else if (currentFtpValue?.ftpWatts !== record.watts || currentFtpValue.recordId !== record.id) {
    currentFtpValue = { ftpWatts: record.watts, recordId: record.id };
  }
  const locale =
    next.kind === "ready" ? (next.profile?.interfaceLocale ?? DEFAULT_LOCALE) : DEFAULT_LOCALE;
  const ftp = currentFtpValue;
  setInterfaceLocaleProvider(() => locale);
  setCurrentFtpProvider(() => ftp);
  for (const listener of [...subscribers]) listener();
  notifyInterfaceLocaleChanged();
  notifyCurrentFtpChanged();
}

/** Applies a change to the ready state of the same partition, if it is still the current one. */
function updateReady(partition: Partition, change: (ready: Ready) => Ready): void {
  if (state.kind === "ready" && state.partition === partition) setState(change(state));
}

function nextProfile(
  partitionId: string,
  current: RiderProfile | null,
  patch: ProfilePatch,
): unknown {
  const next: Record<string, unknown> = {
    accountId: partitionId,
    currentFtpRecordId:
      patch.currentFtpRecordId !== undefined
        ? patch.currentFtpRecordId
        : (current?.currentFtpRecordId ?? null),
    unitSystem: patch.unitSystem ?? current?.unitSystem ?? "metric",
    interfaceLocale: patch.interfaceLocale ?? current?.interfaceLocale ?? DEFAULT_LOCALE,
  };
  const name = patch.displayName === undefined ? current?.displayName : patch.displayName;
  if (name !== undefined && name !== null && name !== "") next.displayName = name;
  next.profileRevision = (current?.profileRevision ?? 0) + 1;
  return next;
}

export async function saveProfile(patch: ProfilePatch): Promise<StoreResult<RiderProfile>> {
  if (state.kind !== "ready") return invalidPayload("profile");
  const { partition } = state;
  let current = state.profile;
  for (let attempt = 1; ; attempt++) {
    const parsed = riderProfileParser(nextProfile(partition.partitionId, current, patch), "$");
    if (!parsed.ok) return invalidPayload("profile");
    const profile = parsed.value;
    const written = await partition.profile.write(profile);
    if (written.ok) {
      updateReady(partition, (ready) => ({
        ...ready,
        profile,
        currentFtp: currentRecordOf(profile, ready.ftpRecords),
      }));
      return { ok: true, value: profile };
    }
    if (written.failure.kind !== "conflict" || attempt === 2) return written;
    const reread = await partition.profile.read();
    if (!reread.ok) {
      setState(failed(reread.failure, partition.partitionId));
      return reread;
    }
    current = reread.value;
  }
}

export async function setManualFtp(watts: number): Promise<StoreResult<FtpRecord>> {
  if (state.kind !== "ready") return invalidPayload("ftp-records");
  if (ftpInFlight) return conflict("ftp-records");
  ftpInFlight = true;
  try {
    return await setManualFtpNow(state, watts);
  } finally {
    ftpInFlight = false;
  }
}

async function setManualFtpNow(ready: Ready, watts: number): Promise<StoreResult<FtpRecord>> {
  const { partition } = ready;
  if (classifyFtp(watts, ready.currentFtp?.watts ?? null).kind === "reject") {
    return invalidPayload("ftp-records");
  }
  let id: string;
  let recordedAt: string;
  try {
    const now = deps!.clock.nowMs();
    id = createUuidV7({ nowMs: () => now, randomBytes: (n) => deps!.random.randomBytes(n) });
    recordedAt = utcInstantOf(now);
  } catch {
    return ioFailure("createUuidV7", documentPath(partition.partitionId, "ftp-records"));
  }
  const parsed = ftpRecordParser(
    { id, riderId: partition.partitionId, watts, recordedAt, source: "manual" },
    "$",
  );
  if (!parsed.ok) return invalidPayload("ftp-records");
  const record = parsed.value;
  const appended = await partition.ftpRecords.append(record);
  if (!appended.ok) return appended;
  const listed = await partition.ftpRecords.list();
  if (!listed.ok) {
    setState(failed(listed.failure, partition.partitionId));
    return listed;
  }
  updateReady(partition, (r) => ({
    ...r,
    ftpRecords: listed.value,
    currentFtp: currentRecordOf(r.profile, listed.value),
  }));
  const saved = await saveProfile({ currentFtpRecordId: record.id });
  if (!saved.ok) return saved;
  return { ok: true, value: record };
}

export async function wipeAndReopen(
  partition: Partition,
  reopen: () => Promise<unknown>,
): Promise<boolean> {
  const wiped = await partition.wipe({ pendingRecording: "discard" });
  if (!wiped.ok) return false;
  await reopen();
  return true;
}

export async function eraseRiderData(): Promise<boolean> {
  if (state.kind !== "ready") return false;
  return wipeAndReopen(state.partition, reopenRiderStore);
}

export async function quarantineAndReopen(document: string): Promise<RiderStoreState> {
  const at = state;
  if (!deps || !firstLoad || at.kind !== "failed") return state;
  const f = at.failure;
  if (f.kind !== "corrupt" || f.document !== document) return state;
  if (at.partitionId === null && document !== "root") return state;
  const moved = await quarantineDocument(deps, at.partitionId, document);
  if (!moved.ok) {
    setState(failed(moved.failure, at.partitionId));
    return state;
  }
  return reopenRiderStore();
}

export function sortFtpRecordsNewestFirst(records: readonly FtpRecord[]): FtpRecord[] {
  return [...records].sort((a, b) => {
    if (a.recordedAt !== b.recordedAt) return a.recordedAt < b.recordedAt ? 1 : -1;
    return a.id < b.id ? 1 : a.id > b.id ? -1 : 0;
  });
}
