// Fakes for the ride session's parts, each counting what a teardown must undo.
import type { BleSession, BleSessionEvent, BleSessionState } from "../../../../ftms";
import type { RideClearance } from "../../preflight";
import type { AppState, AppStatePort } from "../app-state";
import type { BackgroundRuntime } from "../background-runtime";
import { DESKTOP_RIDE_NOTIFICATIONS, type RideKeepAwake } from "../ride-resources";
import type { HostedRideController, RideSession, TrainerLink } from "../ride-session";

export interface Gate<T = void> {
  readonly promise: Promise<T>;
  open(value: T): void;
  fail(error: Error): void;
}

export function gate<T = void>(): Gate<T> {
  let open!: (value: T) => void;
  let fail!: (error: Error) => void;
  const promise = new Promise<T>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return { promise, open, fail };
}

export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export const IDLE_BLE: BleSessionState = Object.freeze({
  adapter: "powered-on",
  trainer: "idle",
  heartRate: "idle",
  scan: null,
});

export interface FakeBle {
  readonly session: BleSession;
  readonly listeners: Set<(event: BleSessionEvent) => void>;
  emit(event: BleSessionEvent): void;
  setState(state: Partial<BleSessionState>): void;
  teardowns: number;
  releases: number;
  failTeardown: Error | null;
}

export function fakeBle(): FakeBle {
  let state = IDLE_BLE;
  const listeners = new Set<(event: BleSessionEvent) => void>();
  const fake: FakeBle = {
    listeners,
    emit: (event) => listeners.forEach((listener) => listener(event)),
    setState: (patch) => void (state = { ...state, ...patch }),
    teardowns: 0,
    releases: 0,
    failTeardown: null,
    session: {
      state: () => state,
      subscribe(listener: (event: BleSessionEvent) => void) {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      async teardown() {
        fake.teardowns++;
        state = { ...state, trainer: "torn-down" };
        if (fake.failTeardown) throw fake.failTeardown;
      },
      async releaseControlSafely() {
        fake.releases++;
        return { kind: "success" } as never;
      },
    } as unknown as BleSession,
  };
  return fake;
}

export interface FakeKeepAwake extends RideKeepAwake {
  held: number;
  activations: number;
  deactivations: number;
  failNext: Error | null;
}

/** `held` counts the host's inhibit: it never goes negative and a deactivate always clears it. */
export function fakeKeepAwake(): FakeKeepAwake {
  const fake: FakeKeepAwake = {
    held: 0,
    activations: 0,
    deactivations: 0,
    failNext: null,
    async activateRideKeepAwake() {
      fake.activations++;
      if (fake.failNext) {
        const error = fake.failNext;
        fake.failNext = null;
        throw error;
      }
      fake.held = 1;
    },
    async deactivateRideKeepAwake() {
      fake.deactivations++;
      fake.held = 0;
    },
  };
  return fake;
}

export interface FakeAppState extends AppStatePort {
  set(state: AppState): void;
  readonly listeners: Set<(state: AppState) => void>;
}

export function fakeAppState(initial: AppState = "active"): FakeAppState {
  let state = initial;
  const listeners = new Set<(state: AppState) => void>();
  return {
    listeners,
    current: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set(next) {
      state = next;
      listeners.forEach((listener) => listener(next));
    },
  };
}

export interface FakeRide extends HostedRideController {
  active: boolean;
  teardowns: number;
  stops: number;
  failTeardown: Error | null;
}

export function fakeRide(): FakeRide {
  const fake: FakeRide = {
    active: false,
    teardowns: 0,
    stops: 0,
    failTeardown: null,
    isActive: () => fake.active,
    stopFromNotification: () => void fake.stops++,
    async teardown() {
      fake.teardowns++;
      if (fake.failTeardown) throw fake.failTeardown;
    },
  };
  return fake;
}

export interface FakeRuntime extends BackgroundRuntime {
  teardowns: number;
  failTeardown: Error | null;
}

export function fakeRuntime(): FakeRuntime {
  const fake: FakeRuntime = {
    teardowns: 0,
    failTeardown: null,
    rideActive: async () => "idle",
    rideEnded: async () => "idle",
    async teardown() {
      fake.teardowns++;
      if (fake.failTeardown) throw fake.failTeardown;
    },
  };
  return fake;
}

export interface FakeSessionParts {
  readonly ble: FakeBle;
  readonly ride: FakeRide;
  readonly runtime: FakeRuntime;
  readonly session: RideSession<FakeRide>;
  setFailures: { clearance: Error | null; link: Error | null };
}

export function fakeSession(): FakeSessionParts {
  const ble = fakeBle();
  const ride = fakeRide();
  const runtime = fakeRuntime();
  let clearance: RideClearance | null = null;
  let link: TrainerLink | null = null;
  const setFailures = { clearance: null as Error | null, link: null as Error | null };
  return {
    ble,
    ride,
    runtime,
    setFailures,
    session: {
      ble: ble.session,
      runtime,
      notifications: DESKTOP_RIDE_NOTIFICATIONS,
      ride,
      getClearance: () => clearance,
      setClearance(next) {
        if (next === null && setFailures.clearance) throw setFailures.clearance;
        clearance = next;
      },
      getTrainerLink: () => link,
      setTrainerLink(next) {
        if (next === null && setFailures.link) throw setFailures.link;
        link = next;
      },
    },
  };
}

export function clearanceFor(generation: number | null): RideClearance {
  return {
    workoutVersionId: "version",
    contentHash: "hash",
    ftpRecordId: "ftp",
    ftpWatts: 200,
    assessment: false,
    firstTargetWatts: 100,
    trainer:
      generation === null
        ? null
        : { label: "Kickr", capabilities: {}, connectionGeneration: generation },
    heartRateConnected: false,
    notification: "active",
    clearedAtWallMs: 0,
  } as RideClearance;
}
