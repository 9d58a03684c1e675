// The text each cockpit control shows and is named by.
import { formatClock } from "../../formatters";
import type { Dictionary } from "../../strings";
import type { CockpitControl } from "../cockpit";

export type CockpitTexts = Dictionary["cockpit"];

const MISSING = "—";

export function labelFor(
  control: CockpitControl,
  texts: CockpitTexts,
  confirmationTargetWatts: number | null,
  countdownSecondsLeft: number | null,
): string {
  const { id, intent } = control;
  if (countdownSecondsLeft !== null) {
    if (id === "resume" || id === "confirm-resume")
      return texts.resumeCountdown(countdownSecondsLeft);
    if (id === "erg-on" || id === "confirm-erg-on")
      return texts.ergOnCountdown(countdownSecondsLeft);
  }
  switch (id) {
    case "confirm-seek":
      return intent.kind === "seekTo"
        ? texts.controls["confirm-seek"](formatClock(intent.tick))
        : MISSING;
    case "confirm-erg-on":
    case "confirm-resume":
      return texts.controls[id](
        confirmationTargetWatts === null ? MISSING : `${confirmationTargetWatts} W`,
      );
    default:
      return texts.controls[id];
  }
}
