// A ride journal over a partition of the document store, for tests: on the fake host by default,
// or on any host bridge (the headless harness in the cross-tier runs).
import { openLocalStore } from "../../domain/documents/open-store";
import type { Partition } from "../../domain/documents/partition";
import type { JournalSampleEffect, JournalEventEffect } from "../../domain/engine/engine-types";
import { freshState, STARTED_AT_WALL_MS } from "../../domain/engine/fixtures";
import {
  createRideJournal,
  journalPath,
  type JournalRelease,
  type RecordingStartInput,
  type RideJournal,
  type RideJournalDependencies,
} from "../../domain/journal/index";
import type { HostBridge } from "../../apps/desktop/web/host/bridge";
import { createFakeHost, type FakeHost } from "./fake-local-store";
import { storeDependencies, type TestClock } from "./store-dependencies";
import { uuid7 } from "./rider-fixtures";

export const RELEASE: JournalRelease = {
  variant: "production",
  releaseChannel: "production",
  appVersion: "1.15.1",
  runtimeVersion: "1.15.1",
};

export const START_INPUT: RecordingStartInput = {
  workoutVersionId: uuid7(900),
  ftpRecordId: uuid7(901),
  contentHash: "c".repeat(64),
  ftpWatts: 200,
  assessment: false,
  startedAtWallMs: STARTED_AT_WALL_MS,
  deviceCapabilities: { powerRange: null },
  initialState: freshState(),
};

export interface JournalSetup {
  journal: RideJournal;
  deps: RideJournalDependencies & { clock: TestClock };
  partition: Partition;
  /** Another journal object over the same partition, as a new page (or the finalizer) has. */
  another(): RideJournal;
  journalPathOf(recordingId: string): string;
}

export async function journalOn(bridge: HostBridge): Promise<JournalSetup> {
  const store = storeDependencies(bridge);
  const opened = await openLocalStore(store);
  if (!opened.ok) throw new Error(`open failed: ${JSON.stringify(opened.failure)}`);
  const deps = {
    partition: opened.partition,
    fileSystem: store.fileSystem,
    random: store.random,
    clock: store.clock,
    release: RELEASE,
  };
  return {
    journal: createRideJournal(deps),
    deps,
    partition: opened.partition,
    another: () => createRideJournal(deps),
    journalPathOf: (id) => journalPath(opened.partition.partitionId, id),
  };
}

export async function fakeJournal(host: FakeHost = createFakeHost()) {
  return { host, ...(await journalOn(host)) };
}

export async function started(setup: JournalSetup, input: Partial<RecordingStartInput> = {}) {
  const result = await setup.journal.start({ ...START_INPUT, ...input });
  if (!result.ok) throw new Error(`start failed: ${JSON.stringify(result.failure)}`);
  return result.value;
}

export function sample(
  ordinal: number,
  extra: Partial<JournalSampleEffect> = {},
): JournalSampleEffect {
  return {
    kind: "journalSample",
    workoutTick: ordinal,
    activeSecondOrdinal: ordinal,
    powerWatts: 150,
    cadenceRpm: 90,
    targetWatts: 100,
    intensityPercent: 100,
    ergOn: true,
    ...extra,
  };
}

export function event(name: string, extra: object = {}): JournalEventEffect {
  return { kind: "journalEvent", event: name, ...extra } as JournalEventEffect;
}
