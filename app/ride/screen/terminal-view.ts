// What the terminal view says and offers, from the view's state and the ride's persistence.
import type { CockpitState, RideStatus } from "../cockpit";

export type TerminalMessage =
  | { readonly kind: "saving" }
  | { readonly kind: "recording-failed" }
  | { readonly kind: "results-failed" }
  | { readonly kind: "closing" }
  | { readonly kind: "state"; readonly state: CockpitState };

export type TerminalAction =
  | { readonly kind: "view-results"; readonly rideId: string }
  | {
      readonly kind: "retry-results";
    };

export interface TerminalView {
  readonly message: TerminalMessage;
  readonly first: TerminalAction | null;
  /** The library button is the primary one only when it stands alone. */
  readonly libraryPrimary: boolean;
  readonly showLibrary: boolean;
}

export function terminalViewOf(state: CockpitState, status: RideStatus): TerminalView {
  if (status.persistence === "saving")
    return { message: { kind: "saving" }, first: null, libraryPrimary: false, showLibrary: false };
  const message: TerminalMessage =
    status.persistence === "failed"
      ? { kind: "recording-failed" }
      : status.persistence === "sealed"
        ? { kind: "results-failed" }
        : state === "finalized" || state === "discarded"
          ? { kind: "closing" }
          : { kind: "state", state };
  const first: TerminalAction | null =
    status.persistence === "finalized" && status.rideId !== null
      ? { kind: "view-results", rideId: status.rideId }
      : status.persistence === "sealed"
        ? { kind: "retry-results" }
        : null;
  return { message, first, libraryPrimary: first === null, showLibrary: true };
}
