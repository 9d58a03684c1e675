// One short ride across the tiers: the ride controller drives the real Bluetooth bridge of the
// headless host over its simulated trainer, records into the journal on the host's real store,
// and the finalizer turns the sealed recording into a FIT file there. The harness runs in real
// time, so the workout is the shortest one allowed.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { createTransport } from "../apps/desktop/web/ble/transport";
import { createProductRideController } from "../app/ride/controller";
import { contentOf } from "../domain/content/fixtures";
import { createCockpitStore } from "../app/ride/cockpit";
import { createRideFinalizer, createRideFitFiles } from "../domain/finalizer/index";
import { currentTargetWatts, createInitialEngineState } from "../domain/engine";
import { sha256Bytes } from "../domain/hashing/sha256";
import { validateFitFile } from "../fit/fit-validator";
import { createBleSession } from "../ftms/ble-session";
import type { BleCandidate } from "../ftms";
import type { RideClearance } from "../app/ride/preflight/clearance";
import type { TrainerLink } from "../app/ride/controller";
import { startHarness } from "./support/harness";
import { harnessServesStore } from "./support/harness-store";
import { journalOn } from "./support/journal-setup";
import { uuid7 } from "./support/rider-fixtures";

const realHost = await harnessServesStore();

// The shortest workout the content rules allow.
const CONTENT = contentOf([
  [30, 50, 50],
  [30, 60, 60],
]);
const FTP = 200;

// The engine's clock in whole milliseconds.
const monotonic = () => Math.floor(performance.now());

const realTimers = {
  setTimeout: (cb: () => void, ms: number) => setTimeout(cb, ms),
  clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

async function until(check: () => boolean, timeoutMs: number): Promise<void> {
  const started = Date.now();
  while (!check()) {
    if (Date.now() - started > timeoutMs) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe.runIf(realHost)("a ride through the headless host", () => {
  it(
    "from the countdown's end to a finalized FIT file on the real store",
    { timeout: 150_000 },
    async () => {
      const folder = mkdtempSync(join(tmpdir(), "velandro-ride-"));
      const host = await startHarness({
        args: ["--sim", "needs-request-control", "--data-dir", folder],
      });
      try {
        const ble = createBleSession({
          transport: await createTransport(host),
          now: monotonic,
          timers: realTimers,
        });
        let link: TrainerLink | null = null;
        ble.subscribe((event) => {
          if (
            event.type === "connection" &&
            event.role === "trainer" &&
            event.status === "connected"
          ) {
            link = { label: "trainer", connectionGeneration: event.connectionGeneration };
          }
        });
        void ble.scan("trainer");
        await until(() => ble.candidates("trainer").length > 0, 10_000);
        const candidate: BleCandidate = ble.candidates("trainer")[0]!;
        await ble.stopScan();
        await ble.connectTrainer(candidate, "local");
        await until(() => link !== null && ble.state().trainer === "ready", 10_000);

        const setup = await journalOn(host);
        const fitFiles = createRideFitFiles({
          partitionId: setup.partition.partitionId,
          fileSystem: setup.deps.fileSystem,
          sha256Bytes,
          clock: setup.deps.clock,
          random: setup.deps.random,
        });
        const finalizer = createRideFinalizer({
          partition: setup.partition,
          journal: setup.another(),
          fitFiles,
          isRideActive: () => false,
          clock: setup.deps.clock,
          sha256Bytes,
          onRidesChanged: () => {},
        });
        const store = createCockpitStore();
        const results: string[] = [];
        const built = createInitialEngineState({
          content: CONTENT,
          ftpWatts: FTP,
          assessment: false,
          startedAtWallMs: 0,
          snapshotSchemaVersion: 1,
        });
        if (!built.ok) throw new Error("content");
        let clearance: RideClearance | null = {
          workoutVersionId: CONTENT.workoutVersionId,
          contentHash: CONTENT.contentHash,
          ftpRecordId: uuid7(901),
          ftpWatts: FTP,
          assessment: false,
          firstTargetWatts: currentTargetWatts(built.value),
          trainer: {
            label: candidate.label,
            capabilities: ble.capabilities()!,
            connectionGeneration: link!.connectionGeneration!,
          },
          heartRateConnected: false,
          notification: "active",
          availableBytes: 1 << 30,
          clearedAtWallMs: Date.now(),
        };
        const controller = createProductRideController({
          session: {
            ble,
            runtime: { rideActive: async () => {}, rideEnded: async () => {} },
            getClearance: () => clearance,
            setClearance: (c) => (clearance = c),
            getTrainerLink: () => link,
          },
          journal: setup.journal,
          finalizer,
          store,
          now: monotonic,
          wallNow: () => Date.now(),
          timers: realTimers,
          notificationContent: () => null,
          onDiagnostic: (d) => results.push(`${d.event}:${d.phase}:${d.results ?? ""}`),
        });

        await controller.start(CONTENT);
        expect(controller.engine()?.phase).toBe("riding");
        await until(() => controller.engine()?.phase === "finalized", 90_000);
        await controller.settled();
        const status = store.getSnapshot().rideStatus;
        expect(results.filter((r) => r.startsWith("ride-results"))).toEqual([
          "ride-results:finalized:finalized",
        ]);
        expect(status).toMatchObject({ failure: null, persistence: "finalized" });
        const ride = await finalizer.findRide(status.rideId!);
        if (!ride.ok || ride.value === null) return expect.unreachable("no ride stored");
        const read = await fitFiles.read(ride.value);
        if (read.kind !== "intact") return expect.unreachable(read.kind);
        expect(validateFitFile(read.bytes)).toMatchObject({
          ok: true,
          value: { recordCount: 60, ftpWatts: FTP },
        });
        await controller.teardown();
        await ble.teardown();
      } finally {
        await host.close();
        rmSync(folder, { recursive: true, force: true });
      }
    },
  );
});
