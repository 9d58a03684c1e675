// The host's controller around one ride session: keeps the trainer link and the clearance
// honest against the BLE session's connection events, and tears everything down in stages
// that each run even when an earlier one failed.
import type { BleSessionEvent } from "../../../ftms";
import type { HostedRideController, RideSession, RideSessionSnapshot } from "./ride-session";
import { isRideSessionIdle } from "./ride-session";
import { createSessionHost, type HostedController, type SessionHost } from "./session-host";

export const TEARDOWN_STAGES = [
  "unsubscribe",
  "ride",
  "runtime",
  "ble",
  "clearance",
  "trainer-link",
] as const;
export type TeardownStage = (typeof TEARDOWN_STAGES)[number];

export interface RideSessionHostOptions {
  readonly logger?: (line: string) => void;
}

export type RideSessionController<R extends HostedRideController> = HostedController<
  RideSession<R>
> & { snapshot(): RideSessionSnapshot };

function safeLog(logger: RideSessionHostOptions["logger"], line: string): void {
  try {
    logger?.(line);
  } catch {
    // Logging never breaks a teardown.
  }
}

/** Follows trainer connection events: newer generations win, older ones are ignored. */
export function followTrainerConnections<R extends HostedRideController>(
  session: RideSession<R>,
): (event: BleSessionEvent) => void {
  const initial = session.getTrainerLink();
  let label: string | null = initial?.label ?? null;
  let generation = initial?.connectionGeneration ?? -1;
  return (event) => {
    if (event.type !== "connection" || event.role !== "trainer") return;
    const link = session.getTrainerLink();
    const linked = link?.connectionGeneration ?? null;
    if (linked !== null && linked > generation) generation = linked;
    if (event.connectionGeneration < generation) return;
    generation = event.connectionGeneration;
    if (link !== null) label = link.label;
    const connected = event.status === "connected";
    session.setTrainerLink(
      connected && label !== null ? { label, connectionGeneration: generation } : null,
    );
    const clearance = session.getClearance();
    if (
      clearance?.trainer &&
      !(connected && clearance.trainer.connectionGeneration === generation)
    ) {
      session.setClearance(null);
    }
  };
}

export async function createRideSessionController<R extends HostedRideController>(
  factory: () => Promise<RideSession<R>>,
  options: RideSessionHostOptions = {},
): Promise<RideSessionController<R>> {
  const session = await factory();
  const unsubscribe = session.ble.subscribe(followTrainerConnections(session));
  let torn: Promise<void> | null = null;

  async function runStages(): Promise<void> {
    const stages: Record<TeardownStage, () => unknown> = {
      unsubscribe: () => unsubscribe(),
      ride: () => session.ride.teardown(),
      runtime: () => session.runtime.teardown(),
      ble: () => session.ble.teardown(),
      clearance: () => session.setClearance(null),
      "trainer-link": () => session.setTrainerLink(null),
    };
    let first: { error: unknown } | null = null;
    for (const stage of TEARDOWN_STAGES) {
      try {
        await stages[stage]();
      } catch (error) {
        safeLog(options.logger, `ride-host event=teardown-failure stage=${stage}`);
        first ??= { error };
      }
    }
    if (first !== null) throw first.error;
  }

  return {
    session,
    snapshot: () => ({
      ble: session.ble.state(),
      clearance: session.getClearance(),
      trainerLink: session.getTrainerLink(),
      rideActive: session.ride.isActive(),
    }),
    teardown: () => (torn ??= runStages()),
  };
}

export function createRideSessionHost<R extends HostedRideController>(
  factory: () => Promise<RideSession<R>>,
  options: RideSessionHostOptions = {},
): SessionHost<RideSession<R>> {
  return createSessionHost({
    createController: () => createRideSessionController(factory, options),
    canTeardown: (snapshot) => isRideSessionIdle(snapshot as RideSessionSnapshot),
    logger: options.logger,
  });
}
