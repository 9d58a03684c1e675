// The window's close request: a ride that is running is asked to end instead, a ride that is
// being saved keeps the window with a notice, and only with no ride in the way is the ride
// session released and the window destroyed.
import { rideBlocksNavigation, type CockpitSnapshot } from "../../../app/ride/cockpit";
import type { CockpitIntentPort } from "../../../app/ride/session/cockpit-intent-port";
import type { InterfaceLocale } from "../../../app/strings";
import type { ConfirmActionArgs } from "./platform/alert";

export interface CloseGuardPorts {
  readonly snapshot: () => CockpitSnapshot;
  readonly intentPort: () => CockpitIntentPort;
  readonly confirm: (args: ConfirmActionArgs) => Promise<unknown>;
  readonly releaseHost: () => Promise<void>;
  readonly destroyWindow: () => Promise<void>;
  readonly locale: () => InterfaceLocale;
}

/** What the guard did with one close request. */
export type CloseDecision = "ignored" | "end-requested" | "kept" | "notice" | "closed";

const RIDE_IN_PROGRESS: Readonly<Record<InterfaceLocale, ConfirmActionArgs>> = Object.freeze({
  "es-MX": Object.freeze({
    title: "Rodada en curso",
    message: "Espera a que termine la operación y finaliza la rodada antes de cerrar Velandro.",
    accept: "Volver",
    cancel: null,
  }),
  en: Object.freeze({
    title: "Ride in progress",
    message: "Wait for this operation to finish and end your ride before closing Velandro.",
    accept: "Go back",
    cancel: null,
  }),
});

export function rideInProgressNotice(locale: InterfaceLocale): ConfirmActionArgs {
  return RIDE_IN_PROGRESS[locale === "es-MX" ? "es-MX" : "en"];
}

const ENDABLE_PHASES: ReadonlySet<string> = new Set([
  "riding",
  "erg-off",
  "manual-pause",
  "reconnecting",
]);

/**
 * One handler per page. A request that arrives while another is being handled is dropped, not
 * queued; a failing release or destroy leaves the window and lets the next request try again.
 */
export function createCloseGuard(ports: CloseGuardPorts): () => Promise<CloseDecision> {
  let handling = false;

  async function decide(): Promise<CloseDecision> {
    const snapshot = ports.snapshot();
    if (rideBlocksNavigation(snapshot)) {
      const phase = snapshot.engine?.phase;
      if (phase !== undefined && ENDABLE_PHASES.has(phase)) {
        ports.intentPort().dispatch({ kind: "requestEnd" });
        return "end-requested";
      }
      if (phase === "ending") return "kept";
      // The answer changes nothing: the window stays either way.
      await ports.confirm(rideInProgressNotice(ports.locale())).catch(() => undefined);
      return "notice";
    }
    await ports.releaseHost();
    await ports.destroyWindow();
    return "closed";
  }

  return async () => {
    if (handling) return "ignored";
    handling = true;
    try {
      return await decide();
    } finally {
      handling = false;
    }
  };
}
