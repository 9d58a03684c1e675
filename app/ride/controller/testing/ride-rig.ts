// A ride controller over the real engine, the real BLE session on the fake transport, the real
// journal on the fault-injecting fake store and the real cockpit store, under fake timers whose
// clock is both the monotonic and the wall clock.
import { vi } from "vitest";
import type { RideContent } from "../../../../domain/content/ride-content";
import { contentOf } from "../../../../domain/content/fixtures";
import { currentTargetWatts, createInitialEngineState } from "../../../../domain/engine";
import { FTP_WATTS, STARTED_AT_WALL_MS } from "../../../../domain/engine/fixtures";
import {
  FITNESS_MACHINE_STATUS_UUID,
  INDOOR_BIKE_DATA_UUID,
  type BleSession,
  type BleSessionEvent,
  type TrainerCapabilities,
} from "../../../../ftms";
import { FakeTransport } from "../../../../ftms/testing/fake-transport";
import { flush, setup, TRAINER } from "../../../../ftms/testing/session-setup";
import { createFakeHost } from "../../../../tests/support/fake-local-store";
import { fakeJournal } from "../../../../tests/support/journal-setup";
import { finalizerOn } from "../../../../tests/support/finalizer-setup";
import { uuid7 } from "../../../../tests/support/rider-fixtures";
import { createCockpitStore } from "../../cockpit";
import type { RideClearance } from "../../preflight/clearance";
import { createProductRideController } from "../ride-controller";
import type { FinalizeAnswer, RideDiagnostic, TrainerLink } from "../ride-controller-types";

/** Two minutes: a steady minute, then a ramp from 50 % to 100 % of FTP. */
export const RAMP_120: RideContent = contentOf([
  [60, 50, 50],
  [60, 50, 100],
]);

/** Three 20-second segments, for road grades. */
export const SHORT_60: RideContent = contentOf([
  [20, 50, 50],
  [20, 75, 75],
  [20, 60, 60],
]);

/** Moves the clock a second at a time until the promise settles (silent trainers time out). */
export async function untilSettled<T>(promise: Promise<T>, maxSeconds = 120): Promise<T> {
  let done = false;
  void promise.then(
    () => (done = true),
    () => (done = true),
  );
  for (let s = 0; s < maxSeconds && !done; s += 1) await vi.advanceTimersByTimeAsync(1000);
  if (!done) throw new Error("still pending");
  return promise;
}

export interface RigOptions {
  readonly trainer?: boolean;
  readonly content?: RideContent;
  readonly transport?: FakeTransport;
  readonly finalize?: (recordingId: string) => Promise<FinalizeAnswer>;
  /** The real finalizer over the same store, as the session host wires it. */
  readonly realFinalizer?: boolean;
}

export async function rideRig(options: RigOptions = {}) {
  vi.setSystemTime(STARTED_AT_WALL_MS);
  const content = options.content ?? RAMP_120;
  const withTrainer = options.trainer ?? true;
  const ble = setup(options.transport ? { transport: options.transport } : {});
  let link: TrainerLink | null = null;
  if (withTrainer) {
    await ble.session.connectTrainer(TRAINER, "local");
    const connected = ble.ofType("connection").filter((e) => e.status === "connected");
    link = { label: TRAINER.label, connectionGeneration: connected.at(-1)!.connectionGeneration };
  }
  ble.t.calls.length = 0;
  const host = createFakeHost();
  const journalSetup = await fakeJournal(host);
  const store = createCockpitStore();
  const runtime = {
    rideActive: vi.fn(async (_copy?: unknown) => {}),
    rideEnded: vi.fn(async () => {}),
  };
  let clearance: RideClearance | null = null;
  const real = options.realFinalizer ? await finalizerOn(host.store) : null;
  const finalizer = {
    finalizePendingRide: vi.fn(
      (real && ((id: string) => real.finalizer.finalizePendingRide(id))) ??
        options.finalize ??
        (async (id: string): Promise<FinalizeAnswer> => ({
          kind: "finalized",
          rideId: `ride-${id}`,
        })),
    ),
  };
  const diagnostics: RideDiagnostic[] = [];
  // The controller hears the real session, and whatever a test injects beside it.
  const injected = new Set<(event: BleSessionEvent) => void>();
  const heard: BleSession = {
    ...ble.session,
    subscribe(listener) {
      injected.add(listener);
      const off = ble.session.subscribe(listener);
      return () => {
        injected.delete(listener);
        off();
      };
    },
  };
  const controller = createProductRideController({
    session: {
      ble: heard,
      runtime,
      getClearance: () => clearance,
      setClearance: (c) => (clearance = c),
      getTrainerLink: () => link,
    },
    journal: journalSetup.journal,
    finalizer,
    store,
    now: () => Date.now(),
    wallNow: () => Date.now(),
    timers: {
      setTimeout: (cb, ms) => setTimeout(cb, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    },
    notificationContent: (trainerless) => ({ trainerless }),
    onDiagnostic: (d) => diagnostics.push(d),
  });

  // The session host keeps the link on the newest connection; it hears after the controller.
  ble.session.subscribe((event) => {
    if (event.type === "connection" && event.role === "trainer" && event.status === "connected") {
      link = { label: TRAINER.label, connectionGeneration: event.connectionGeneration };
    }
  });

  const firstTarget = () => {
    const built = createInitialEngineState({
      content,
      ftpWatts: FTP_WATTS,
      assessment: false,
      trainerless: !withTrainer,
      startedAtWallMs: 0,
      snapshotSchemaVersion: 1,
    });
    if (!built.ok) throw new Error("bad content");
    return currentTargetWatts(built.value);
  };

  const capabilities = (): TrainerCapabilities => ble.session.capabilities()!;

  function clear(extra: Partial<RideClearance> = {}): RideClearance {
    clearance = {
      workoutVersionId: content.workoutVersionId,
      contentHash: content.contentHash,
      ftpRecordId: uuid7(901),
      ftpWatts: FTP_WATTS,
      assessment: false,
      firstTargetWatts: firstTarget(),
      trainer:
        link === null
          ? null
          : {
              label: link.label,
              capabilities: capabilities(),
              connectionGeneration: link.connectionGeneration!,
            },
      heartRateConnected: false,
      notification: "active",
      availableBytes: 1 << 30,
      clearedAtWallMs: Date.now(),
      ...extra,
    };
    return clearance;
  }

  /** One Indoor Bike Data notification with cadence and (signed) power. */
  function pedal(watts = 150, cadenceRpm = 90): void {
    const p = watts & 0xffff;
    const c = cadenceRpm * 2;
    ble.t.notify(INDOOR_BIKE_DATA_UUID, [0x44, 0x00, 0, 0, c & 0xff, c >> 8, p & 0xff, p >> 8]);
  }

  function status(bytes: number[]): void {
    ble.t.notify(FITNESS_MACHINE_STATUS_UUID, bytes);
  }

  /** Rides for whole seconds: a sample each second, the clock in 250 ms steps. */
  async function ride(seconds: number, watts = 150): Promise<void> {
    for (let s = 0; s < seconds; s += 1) {
      pedal(watts);
      await vi.advanceTimersByTimeAsync(1000);
    }
  }

  /** Control point writes since the rig was built, as bytes. */
  const writes = () => ble.t.writes();
  const targets = () =>
    writes()
      .filter((w) => w[0] === 0x05)
      .map((w) => w[1]! | (w[2]! << 8));

  async function started(extra: Partial<RideClearance> = {}) {
    clear(extra);
    await controller.start(content);
    await flush();
  }

  return {
    controller,
    store,
    runtime,
    finalizer,
    diagnostics,
    ble,
    host,
    journal: journalSetup,
    real,
    content,
    link: () => link,
    setLink: (next: TrainerLink | null) => (link = next),
    getClearance: () => clearance,
    clear,
    pedal,
    status,
    ride,
    writes,
    targets,
    started,
    engine: () => controller.engine(),
    /** The session as the controller holds it. */
    heard,
    inject: (event: BleSessionEvent) => injected.forEach((listener) => listener(event)),
    listeners: () => injected.size,
    rideStatus: () => store.getSnapshot().rideStatus,
  };
}

export type RideRig = Awaited<ReturnType<typeof rideRig>>;
