// The wide ride console: title and status, the plan beside the figures, the profile, and the
// controls with their key hints. Its keys act while it is shown.
import { useEffect, type ReactNode } from "react";
import { formatClock, formatDuration, formatTarget, metricValue } from "../../formatters";
import { PRODUCT_NAME } from "../../components";
import { colorVar, useInterfaceLocaleTag } from "./console-locale";
import type { CockpitView } from "../cockpit";
import { ControlDock, ControlShelf, ProfileStrip, type DispatchIntent } from "../dock";
import type { RideContent } from "../../../domain/content/ride-content";
import { consoleKeyIntent, dialogIsShown, keyTargetOf } from "./console-keys";
import { consolePlotHeight } from "./ride-layout";
import { RideHeader, type RideInputs } from "./ride-parts";

export interface ConsoleProps extends RideInputs {
  readonly content: RideContent | null;
  readonly ftpWatts: number | null;
  readonly actualByTick: readonly (number | null)[];
  readonly actualVersion: number;
  readonly windowHeight: number;
  /** The keys act only while the console is the screen in front. */
  readonly focused: boolean;
  readonly dispatch: DispatchIntent;
  readonly coachButton: ReactNode;
  readonly coachBand: ReactNode;
  readonly coachNotice: ReactNode;
}

function statusSymbol(view: CockpitView): string {
  if (view.state === "reconnecting" || view.trainer === "disconnected") return "◌";
  if (view.state === "paused" || view.state === "ending") return "||";
  if (view.state === "riding" || view.state === "erg-off") return "●";
  return "○";
}

function useConsoleKeys(view: CockpitView, dispatch: DispatchIntent, shown: boolean): void {
  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      const intent = consoleKeyIntent(
        {
          code: event.code,
          repeat: event.repeat,
          isComposing: event.isComposing,
          defaultPrevented: event.defaultPrevented,
          metaKey: event.metaKey,
          ctrlKey: event.ctrlKey,
          altKey: event.altKey,
          target: keyTargetOf(event.target),
        },
        view.controls,
        dialogIsShown(document),
      );
      if (intent === null) return;
      event.preventDefault();
      dispatch(intent);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view.controls, dispatch, shown]);
}

export function RideConsole(props: ConsoleProps) {
  const { view, strings } = props;
  const texts = strings.cockpit;
  const english = useInterfaceLocaleTag() === "en";
  useConsoleKeys(view, props.dispatch, props.focused);
  const seek = view.seek;
  const pause = view.controls.find((c) => c.id === "pause" && c.enabled);
  const up = view.controls.find((c) => c.id === "intensity-up" && c.enabled);
  const next = view.nextInterval;
  return (
    <div className="ride-console" data-layout="console">
      <header className="ride-title">
        <span
          aria-hidden="true"
          style={{
            width: 56,
            height: 56,
            flex: "0 0 56px",
            display: "inline-flex",
            alignItems: "center",
            justifyContent: "center",
            borderRadius: 14,
            fontSize: 28,
            fontWeight: 700,
            backgroundColor: colorVar("brand"),
            color: colorVar("onBrand"),
          }}
        >
          {PRODUCT_NAME.slice(0, 1)}
        </span>
        <h1>{props.workoutName ?? texts.title}</h1>
        <div className="ride-status" data-testid="ride-status">
          <p role="status" aria-live="polite">
            {`${statusSymbol(view)} ${view.rideStatus.persistence === "saving" ? texts.saving : texts.states[view.state]}`}
            {view.countdownSecondsLeft !== null ? ` · ${view.countdownSecondsLeft}` : ""}
          </p>
          {view.rideStatus.failure !== null && (
            <p role="alert">{texts.failures[view.rideStatus.failure]}</p>
          )}
          {seek !== null && (
            <p
              role={seek.back ? "alert" : undefined}
              style={{ color: seek.back ? colorVar("danger") : undefined }}
            >
              {`${texts.seekTo} ${formatClock(seek.tick)} · ${
                seek.back
                  ? texts.seekGoesBack(formatClock(seek.seconds))
                  : texts.seekSkips(formatClock(seek.seconds))
              } `}
              {seek.back ? texts.seekBackNote(formatClock(seek.tick)) : texts.seekForwardNote}
            </p>
          )}
          {view.trainer === "none" && <p>{texts.noPowerRecorded}</p>}
          <p>
            {`${texts.elapsed} ${formatDuration(view.elapsedSeconds)} · ${texts.remaining} ${formatDuration(view.remainingSeconds)}`}
          </p>
        </div>
      </header>
      <div className="ride-layout">
        <section className="ride-plan">
          <RideHeader view={view} strings={strings} coachButton={props.coachButton} />
          {next !== null && (
            <p className="ride-next">
              <span>{texts.next}</span>{" "}
              {`${formatTarget(next.targetWatts, next.targetFtpPercent)} · ${formatDuration(next.durationSeconds)}`}
            </p>
          )}
          {view.instruction.text !== "" && (
            <div
              style={{
                fontSize: 16,
                backgroundColor: colorVar("backgroundElement"),
                borderRadius: 14,
                padding: 12,
              }}
            >
              {view.instruction.text}
            </div>
          )}
          {props.coachBand}
        </section>
        <section className="ride-data">
          <Metrics view={view} strings={strings} />
        </section>
      </div>
      <section className="ride-profile">
        <ProfileStrip
          content={props.content}
          actualByTick={props.actualByTick}
          actualVersion={props.actualVersion}
          ftpWatts={props.ftpWatts}
          elapsedSeconds={view.elapsedSeconds}
          remainingSeconds={view.remainingSeconds}
          seekable={view.seekable}
          seek={view.seek}
          texts={texts}
          height={consolePlotHeight(props.windowHeight)}
          short={false}
          dispatch={props.dispatch}
        />
      </section>
      <footer className="ride-controls">
        {view.state === "ending" ? (
          <ControlShelf view={view} texts={texts} rounded dispatch={props.dispatch} />
        ) : (
          <ControlDock view={view} texts={texts} inline dispatch={props.dispatch} />
        )}
        {pause !== undefined && (
          <p className="ride-keys">
            <kbd>{english ? "Space" : "Espacio"}</kbd> {texts.controls.pause}
            {up !== undefined && (
              <>
                {"  "}
                <kbd>−</kbd>
                <kbd>+</kbd> {english ? "Intensity" : "Intensidad"}
              </>
            )}
          </p>
        )}
      </footer>
      {props.coachNotice}
    </div>
  );
}

function Metrics({ view, strings }: Pick<RideInputs, "view" | "strings">) {
  const texts = strings.cockpit;
  const tiles = [
    {
      label: texts.target,
      value: metricValue(view.targetWatts),
      unit:
        view.targetFtpPercent === null ? "W" : `W · ${formatTarget(null, view.targetFtpPercent)}`,
      live: false,
    },
    { label: texts.power3s, value: metricValue(view.power3s), unit: "W", live: true },
    { label: texts.cadence, value: metricValue(view.cadence), unit: "rpm", live: false },
    { label: texts.heartRate, value: metricValue(view.heartRate), unit: "bpm", live: false },
  ];
  const secondary = view.secondary;
  return (
    <>
      <div
        style={{
          display: "grid",
          gridTemplateColumns: "repeat(auto-fit, minmax(120px, 1fr))",
          gap: 10,
        }}
      >
        {tiles.map((tile) => (
          <div key={tile.label} className="velandro-metric">
            <span>{tile.label}</span>
            <strong className={tile.live && tile.value !== "—" ? "live" : undefined}>
              {tile.value}
            </strong>
            <span>{tile.unit}</span>
          </div>
        ))}
      </div>
      {view.state === "no-ftp" && (
        <p style={{ color: colorVar("textSecondary") }}>{strings.ftpHint}</p>
      )}
      {secondary !== null && (
        <div data-testid="ride-secondary" style={{ display: "flex", gap: 16 }}>
          {[
            ["NP", `${metricValue(secondary.np)} W`],
            ["IF", metricValue(secondary.intensityFactor, 2)],
            ["TSS", metricValue(secondary.tss, 1)],
            ["kJ", metricValue(secondary.kilojoules, 1)],
          ].map(([label, value]) => (
            <div key={label} style={{ display: "flex", flexDirection: "column" }}>
              <span style={{ color: colorVar("textSecondary") }}>{label}</span>
              <span>{value}</span>
            </div>
          ))}
        </div>
      )}
    </>
  );
}
