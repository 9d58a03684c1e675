// The FIT files of a partition's rides, checked by SHA-256 against the ride record:
//
//   partitions/<partitionId>/rides/<rideId>.fit                              the ride's file
//   .../.<rideId>.fit.tmp-<16 hex>                                            a file being written
//   .../<rideId>.fit.conflict-<ms>-<8 hex>                                    a different file set aside
//
// A file that differs from the record is never overwritten: it is moved aside first. A new file is
// written to a temporary name, read back and hashed, then moved in only if nothing is there. All
// state is on disk; no operation throws.
import type { LocalFileSystem } from "../documents/local-file-system";
import { hexOf, partitionDirectory } from "../documents/names";
import type { LocalRide } from "../records/local-ride";
import { rideIdParser } from "../validation/identifiers";

export type FitFileStatus = "intact" | "altered" | "missing" | "unreadable";

export type FitFileRead =
  | { readonly kind: "intact"; readonly bytes: Uint8Array }
  | { readonly kind: "altered" }
  | { readonly kind: "missing" }
  | { readonly kind: "unreadable" };

type RideFile = Pick<LocalRide, "rideId" | "fit">;

export interface RideFitFiles {
  write(ride: RideFile, bytes: Uint8Array): Promise<boolean>;
  status(ride: RideFile): Promise<FitFileStatus>;
  read(ride: RideFile): Promise<FitFileRead>;
  /** The file system's URI of the ride's file, for the save command. */
  uri(ride: Pick<LocalRide, "rideId">): string;
  /** True when no file of those rides is left. */
  removeAll(rideIds: ReadonlySet<string>): Promise<boolean>;
}

export interface RideFitFilesDependencies {
  readonly partitionId: string;
  readonly fileSystem: LocalFileSystem;
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly clock: { nowMs(): number };
  readonly random: { randomBytes(n: number): Uint8Array };
}

export const FIT_TEMPORARY_NAME = /^\..+\.fit\.tmp-[0-9a-f]+$/;
const RIDE_FILE_NAME = /^\.?([^./]+)\.fit(?:$|\.)/;

export function rideFitDirectory(partitionId: string): string {
  return `${partitionDirectory(partitionId)}/rides`;
}

/** The ride a file name belongs to (its file, temporaries and set-aside copies), or null. */
export function rideOfFileName(name: string): string | null {
  const captured = RIDE_FILE_NAME.exec(name)?.[1];
  return captured !== undefined && rideIdParser(captured, "$").ok ? captured : null;
}

export function createRideFitFiles(deps: RideFitFilesDependencies): RideFitFiles {
  const fs = deps.fileSystem;
  const directory = rideFitDirectory(deps.partitionId);
  const pathOf = (rideId: string) => `${directory}/${rideId}.fit`;

  /** The SHA-256 of the file at `path`, or null when there is none; throws on a failed read. */
  async function hashAt(path: string): Promise<string | null> {
    if (!(await fs.exists(path))) return null;
    return deps.sha256Bytes(await fs.readBytes(path));
  }

  async function write(ride: RideFile, bytes: Uint8Array): Promise<boolean> {
    try {
      const target = pathOf(ride.rideId);
      await fs.ensureDirectory(directory);
      for (const name of await fs.list(directory))
        if (FIT_TEMPORARY_NAME.test(name)) await fs.remove(`${directory}/${name}`);
      const existing = await hashAt(target);
      if (existing === ride.fit.sha256) return true;
      if (existing !== null) {
        const aside = `${target}.conflict-${deps.clock.nowMs()}-${hexOf(deps.random.randomBytes(4))}`;
        if (await fs.exists(aside)) return false;
        await fs.move(target, aside);
      }
      const temporary = `${directory}/.${ride.rideId}.fit.tmp-${hexOf(deps.random.randomBytes(8))}`;
      await fs.writeBytes(temporary, bytes);
      if ((await hashAt(temporary)) !== ride.fit.sha256) {
        await fs.remove(temporary);
        return false;
      }
      if (await fs.moveIfAbsent(temporary, target)) return true;
      if (await fs.exists(temporary)) await fs.remove(temporary);
      return (await hashAt(target)) === ride.fit.sha256;
    } catch {
      return false;
    }
  }

  async function read(ride: RideFile): Promise<FitFileRead> {
    try {
      const path = pathOf(ride.rideId);
      if (!(await fs.exists(path))) return { kind: "missing" };
      const bytes = await fs.readBytes(path);
      return deps.sha256Bytes(bytes) === ride.fit.sha256
        ? { kind: "intact", bytes }
        : { kind: "altered" };
    } catch {
      return { kind: "unreadable" };
    }
  }

  async function removeAll(rideIds: ReadonlySet<string>): Promise<boolean> {
    try {
      if (!(await fs.exists(directory))) return true;
      const belongs = (name: string) => {
        const owner = rideOfFileName(name);
        return owner !== null && rideIds.has(owner);
      };
      for (const name of await fs.list(directory))
        if (belongs(name)) await fs.remove(`${directory}/${name}`);
      return !(await fs.list(directory)).some(belongs);
    } catch {
      return false;
    }
  }

  return Object.freeze({
    write,
    read,
    status: async (ride: RideFile) => (await read(ride)).kind,
    uri: (ride: Pick<LocalRide, "rideId">) => fs.fileUri(pathOf(ride.rideId)),
    removeAll,
  });
}
