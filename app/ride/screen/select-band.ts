// The compact cockpit's one message band: the first that applies of failure, seek, saving,
// state notice, near transition and instruction.
import { formatClock } from "../../formatters";
import type { Dictionary } from "../../strings";
import type { CockpitView } from "../cockpit";

export type Band =
  | { readonly kind: "alert" | "notice" | "fresh" | "dim"; readonly text: string }
  | {
      readonly kind: "transition";
      readonly inSeconds: number;
      readonly deltaWatts: number | null;
    };

type BandView = Pick<
  CockpitView,
  "rideStatus" | "seek" | "state" | "countdownSecondsLeft" | "transition" | "instruction"
>;

export function selectBand(view: BandView, strings: Dictionary): Band {
  const texts = strings.cockpit;
  const failure = view.rideStatus.failure;
  if (failure !== null) return { kind: "alert", text: texts.failures[failure] };
  if (view.seek !== null)
    return view.seek.back
      ? { kind: "alert", text: texts.seekBackNote(formatClock(view.seek.tick)) }
      : { kind: "notice", text: texts.seekForwardNote };
  if (view.rideStatus.persistence === "saving") return { kind: "notice", text: texts.saving };
  switch (view.state) {
    case "no-ftp":
      return { kind: "notice", text: strings.ftpHint };
    case "countdown": {
      const seconds = view.countdownSecondsLeft;
      const suffix = seconds === null ? "" : ` · ${seconds}`;
      return { kind: "notice", text: `${texts.states.countdown}${suffix}` };
    }
    case "not-connected":
    case "preflight":
    case "reconnecting":
    case "ending":
      return { kind: "notice", text: texts.states[view.state] };
  }
  if (view.transition !== null) return { kind: "transition", ...view.transition };
  return { kind: view.instruction.fresh ? "fresh" : "dim", text: view.instruction.text };
}
