import { describe, expect, it } from "vitest";
import type { Partition } from "../../../domain/documents/partition";
import type { RidesChange } from "../../../domain/finalizer";
import { sha256Bytes } from "../../../domain/hashing/sha256";
import { sealedRide } from "../../../tests/support/finalizer-setup";
import {
  createRidePartitionInstances,
  RIDER_PARTITION_UNAVAILABLE,
  type RidePartitionPorts,
} from "./ride-partition-instances";

async function instancesOverSealedRide() {
  const ride = await sealedRide();
  const { setup } = ride;
  let partition: Partition | null = setup.partition;
  let rideActive = false;
  const ports: RidePartitionPorts = {
    partition: () => partition,
    fileSystem: () => setup.deps.fileSystem,
    journalDependencies: (p, fileSystem) => ({ ...setup.deps, partition: p, fileSystem }),
    random: setup.deps.random,
    clock: setup.deps.clock,
    sha256Bytes,
    isRideActive: () => rideActive,
  };
  return {
    ride,
    instances: createRidePartitionInstances(ports),
    switchTo: (next: Partition | null) => void (partition = next),
    setRideActive: (value: boolean) => void (rideActive = value),
  };
}

describe("per-partition ride instances", () => {
  it("are built once per partition and rebuilt when the partition changes", async () => {
    const h = await instancesOverSealedRide();
    const finalizer = h.instances.getRideFinalizer();
    const fitFiles = h.instances.getRideFitFiles();
    expect(h.instances.getRideFinalizer()).toBe(finalizer);
    expect(h.instances.getRideFitFiles()).toBe(fitFiles);
    const rideId = "0190a1b2-c3d4-7386-8a9b-0c1d2e3f4a5b";
    const before = fitFiles.uri({ rideId });
    const otherId = "0190a1b2-c3d4-7000-8a9b-0c1d2e3f4a5c";
    h.switchTo({ ...h.ride.setup.partition, partitionId: otherId } as Partition);
    const rebuilt = h.instances.getRideFinalizer();
    expect(rebuilt).not.toBe(finalizer);
    expect(h.instances.getRideFinalizer()).toBe(rebuilt);
    const after = h.instances.getRideFitFiles().uri({ rideId });
    expect(before).toContain(h.ride.setup.partition.partitionId);
    expect(after).toContain(otherId);
    expect(after).not.toContain(h.ride.setup.partition.partitionId);
  });

  it("refuse without a ready rider store", async () => {
    const h = await instancesOverSealedRide();
    h.switchTo(null);
    expect(() => h.instances.getRideFinalizer()).toThrow(RIDER_PARTITION_UNAVAILABLE);
    expect(() => h.instances.getRideFitFiles()).toThrow(RIDER_PARTITION_UNAVAILABLE);
  });

  it("a finalized ride reaches every subscriber, a throwing one included", async () => {
    const h = await instancesOverSealedRide();
    const heard: RidesChange[] = [];
    h.instances.subscribeRideChanges(() => {
      throw new Error("broken subscriber");
    });
    const unsubscribe = h.instances.subscribeRideChanges((reason) => void heard.push(reason));
    const finalizer = h.instances.getRideFinalizer();
    expect(await finalizer.finalizePendingRide(h.ride.recordingId)).toMatchObject({
      kind: "finalized",
    });
    expect(heard).toEqual(["finalized"]);
    unsubscribe();
    const listed = await finalizer.listRides();
    if (!listed.ok) throw new Error("list failed");
    await finalizer.deleteRide(listed.value.rides[0]!.rideId);
    expect(heard).toEqual(["finalized"]);
  });

  it("leave a pending ride alone while a ride is active", async () => {
    const h = await instancesOverSealedRide();
    h.setRideActive(true);
    expect(await h.instances.getRideFinalizer().inspectPendingRecording()).toEqual({
      kind: "active",
    });
  });
});
