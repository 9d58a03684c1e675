// A finished ride as the app stored it: the ride record from the rider's partition and its FIT
// file, read over the app's own store and decoded with the project's FIT codec.
import { getRiderStoreState } from "../../app/stores/rider-store";
import { createLocalFileSystem } from "../../apps/desktop/web/host/local-file-system";
import { createExpoRandomBytes } from "../../apps/desktop/web/host/local-store-dependencies";
import { createRideFitFiles } from "../../domain/finalizer";
import { sha256Bytes } from "../../domain/hashing/sha256";
import type { LocalRide } from "../../domain/records/local-ride";
import { MESG_NUM, fitIntegrityPasses, readFitMessages } from "../../fit/codec";
import { isEnum } from "../../fit/fit-enums";
import { decodedTimeMs } from "../../fit/fit-time";
import { validateFitFile, type FitValidationSummary } from "../../fit";
import { MARKER_NAMESPACE } from "../../fit/markers";
import type { RideApp } from "./ride";

export interface SavedRide {
  /** Every ride in the partition's rides document. */
  readonly rides: readonly LocalRide[];
  readonly ride: LocalRide;
  /** The ride's FIT file, read back and checked against the record's SHA-256. */
  readonly fit: Uint8Array;
}

/** The ride `rideId` and its FIT file, from the partition the rider store opened for this app
 *  (`setRiderFtp` opens it). */
export async function readSavedRide(app: RideApp, rideId: string): Promise<SavedRide> {
  const state = getRiderStoreState();
  if (state.kind !== "ready") throw new Error(`the rider store is not open: ${state.kind}`);
  const listed = await state.partition.rides.list();
  if (!listed.ok) throw new Error(`the rides could not be read: ${JSON.stringify(listed)}`);
  const ride = listed.value.find((r) => r.rideId === rideId);
  if (!ride) throw new Error(`no ride ${rideId} among ${listed.value.map((r) => r.rideId)}`);
  const files = createRideFitFiles({
    partitionId: state.partition.partitionId,
    fileSystem: createLocalFileSystem(app.host),
    sha256Bytes,
    clock: { nowMs: () => Date.now() },
    random: createExpoRandomBytes(globalThis.crypto),
  });
  const read = await files.read(ride);
  if (read.kind !== "intact") throw new Error(`the ride's FIT file is ${read.kind}`);
  return { rides: listed.value, ride, fit: read.bytes };
}

export interface FitRecord {
  /** Seconds since the file's first record. */
  readonly second: number;
  readonly power?: number;
  readonly cadence?: number;
}

export type TimerEventType = "start" | "stop" | "stopAll";

export interface FitMarker {
  readonly second: number;
  /** The marker's code within the program's namespace (0x1000 | percent for intensity). */
  readonly code: number;
}

export interface DecodedRideFit {
  readonly integrity: boolean;
  /** The decoder's errors; empty for a clean file. */
  readonly errors: readonly unknown[];
  /** The validator's summary, or its refusal. */
  readonly summary: FitValidationSummary | { readonly refused: unknown };
  readonly records: readonly FitRecord[];
  /** Timer events in file order, with their seconds like the records'. */
  readonly timer: readonly { readonly second: number; readonly type: TimerEventType }[];
  readonly markers: readonly FitMarker[];
  readonly session: Readonly<Record<string, unknown>>;
}

const TIMER_TYPES: readonly [TimerEventType, number, string][] = [
  ["start", 0, "start"],
  ["stop", 1, "stop"],
  ["stopAll", 4, "stop_all"],
];

/** Decodes a ride's FIT file with the integrity check on, and sorts out what a test asserts. */
export function decodeRideFit(bytes: Uint8Array): DecodedRideFit {
  const integrity = fitIntegrityPasses(bytes);
  const validated = validateFitFile(bytes);
  const { messages, errors } = readFitMessages(bytes);
  const timeOf = (fields: Readonly<Record<string, unknown>>) =>
    decodedTimeMs(fields.timestamp) ?? Number.NaN;
  const firstRecord = messages.find((m) => m.mesgNum === MESG_NUM.record);
  const origin = firstRecord ? timeOf(firstRecord.fields) : Number.NaN;
  const second = (fields: Readonly<Record<string, unknown>>) => (timeOf(fields) - origin) / 1000;
  const records: FitRecord[] = [];
  const timer: { second: number; type: TimerEventType }[] = [];
  const markers: FitMarker[] = [];
  let session: Readonly<Record<string, unknown>> = {};
  for (const { mesgNum, fields } of messages) {
    if (mesgNum === MESG_NUM.record) {
      records.push({
        second: second(fields),
        ...(typeof fields.power === "number" && { power: fields.power }),
        ...(typeof fields.cadence === "number" && { cadence: fields.cadence }),
      });
    } else if (mesgNum === MESG_NUM.event && isEnum(fields.event, 0, "timer")) {
      const type = TIMER_TYPES.find(([, n, name]) => isEnum(fields.eventType, n, name));
      if (type) timer.push({ second: second(fields), type: type[0] });
    } else if (mesgNum === MESG_NUM.event && typeof fields.data === "number") {
      markers.push({ second: second(fields), code: (fields.data - MARKER_NAMESPACE) >>> 0 });
    } else if (mesgNum === MESG_NUM.session) {
      session = fields;
    }
  }
  return {
    integrity,
    errors,
    summary: validated.ok ? validated.value : { refused: validated },
    records,
    timer,
    markers,
    session,
  };
}

/** The mean power of the records from `from` to `to` seconds (both included). */
export function meanPower(records: readonly FitRecord[], from: number, to: number): number {
  const inside = records.filter((r) => r.second >= from && r.second <= to && r.power !== undefined);
  if (inside.length === 0) throw new Error(`no power between ${from} s and ${to} s`);
  return inside.reduce((sum, r) => sum + r.power!, 0) / inside.length;
}
