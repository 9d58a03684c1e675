// Pieces both ride layouts draw: the ride header and the terminal view.
import type { ReactNode } from "react";
import { ActionButton } from "../../components";
import { formatClock, formatDuration } from "../../formatters";
import type { Dictionary } from "../../strings";
import { colorVar } from "../../theme";
import type { CockpitView } from "../cockpit";
import { ftpZoneIndex } from "../../../domain/content/zones";
import { terminalViewOf, type TerminalMessage } from "./terminal-view";
import "./ride-screen.css";

export interface RideInputs {
  readonly view: CockpitView;
  readonly strings: Dictionary;
  readonly workoutName: string | null;
  readonly toLibrary: () => void;
  readonly toResults: (rideId: string) => void;
  readonly retryResults: () => void;
}

export function RideHeader({
  view,
  strings,
  coachButton,
}: {
  readonly view: CockpitView;
  readonly strings: Dictionary;
  readonly coachButton?: ReactNode;
}) {
  const texts = strings.cockpit;
  const seek = view.seek;
  const shown = seek !== null ? seek.interval : view.currentInterval;
  const figure =
    seek !== null
      ? formatClock(seek.tick)
      : view.currentInterval === null
        ? "—"
        : formatDuration(view.currentInterval.endsInSeconds);
  const near = view.transition !== null;
  const figureColor = seek !== null ? (seek.back ? "danger" : "accent") : near ? "accent" : "text";
  const subtitle =
    shown === null
      ? texts.states[view.state]
      : shown.ramp
        ? texts.ramp
        : (strings.zones[ftpZoneIndex(shown.targetFtpPercent)] ?? "");
  const right =
    seek === null
      ? texts.totalRemaining(formatClock(view.remainingSeconds))
      : seek.back
        ? texts.seekGoesBack(formatClock(seek.seconds))
        : texts.seekSkips(formatClock(seek.seconds));
  const pausedPill = view.state === "paused" || view.state === "reconnecting";
  return (
    <div className="ride-header" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <div
        style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 8 }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
          {shown !== null && (
            <span data-testid="ride-interval">
              {seek !== null ? `${texts.seekTo} · ` : ""}
              {texts.intervalOf(shown.index, shown.count)}
            </span>
          )}
          {pausedPill && (
            <span
              style={{
                padding: "2px 10px",
                borderRadius: 999,
                backgroundColor: colorVar("warning"),
                color: colorVar("onAccent"),
                fontWeight: 600,
              }}
            >
              {texts.states.paused}
            </span>
          )}
        </div>
        <span
          data-testid="ride-figure"
          aria-label={`${seek !== null ? texts.seekTo : texts.remaining} ${figure}`}
          style={{
            fontSize: 44,
            fontWeight: 700,
            fontVariantNumeric: "tabular-nums",
            color: colorVar(figureColor),
          }}
        >
          {figure}
        </span>
      </div>
      <div
        style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 8 }}
      >
        <span style={{ color: colorVar("textSecondary") }}>{subtitle}</span>
        <span style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span style={{ color: colorVar(seek?.back ? "danger" : "textSecondary") }}>{right}</span>
          {coachButton}
        </span>
      </div>
    </div>
  );
}

function messageText(message: TerminalMessage, strings: Dictionary): string {
  const texts = strings.cockpit;
  switch (message.kind) {
    case "saving":
      return texts.saving;
    case "recording-failed":
      return texts.failures.recording;
    case "results-failed":
      return texts.resultsFailed;
    case "closing":
      return texts.closing;
    case "state":
      return texts.states[message.state];
  }
}

export function TerminalPanel(inputs: RideInputs) {
  const { view, strings } = inputs;
  const terminal = terminalViewOf(view.state, view.rideStatus);
  const texts = strings.cockpit;
  const first = terminal.first;
  return (
    <div
      data-testid="ride-terminal"
      style={{
        display: "flex",
        flex: 1,
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 16,
        padding: 24,
        textAlign: "center",
      }}
    >
      {terminal.message.kind === "saving" ? (
        <>
          <span className="ride-spinner" role="progressbar" aria-label={texts.saving} />
          <p role="status" aria-live="polite" style={{ margin: 0, fontSize: 18 }}>
            {texts.saving}
          </p>
        </>
      ) : (
        <>
          <p role="status" style={{ margin: 0, fontSize: 18, maxWidth: 480 }}>
            {messageText(terminal.message, strings)}
          </p>
          {first?.kind === "view-results" && (
            <ActionButton text={texts.viewResults} onPress={() => inputs.toResults(first.rideId)} />
          )}
          {first?.kind === "retry-results" && (
            <ActionButton text={texts.retryResults} onPress={inputs.retryResults} />
          )}
          <ActionButton
            text={texts.chooseWorkout}
            tone={terminal.libraryPrimary ? "primary" : "secondary"}
            onPress={inputs.toLibrary}
          />
        </>
      )}
    </div>
  );
}
