// The cockpit's controls in the rows `arrangeDock` gives: the intensity stepper and ERG switch,
// the outlined secondary actions, and back, main and forward. Stacked under the compact cockpit,
// side by side in the wide console.
import type { CSSProperties } from "react";
import { AppIcon, type AppIconName } from "../../components";
import { colorVar, FONT_SCALE, useWindowSize, type ThemeColorName } from "../../theme";
import {
  arrangeDock,
  controlLosesData,
  type CockpitControl,
  type CockpitControlId,
  type CockpitView,
} from "../cockpit";
import { labelFor, type CockpitTexts } from "./control-label";
import { DockButton, type DispatchIntent } from "./dock-button";
import { dockIsNarrow } from "./dock-geometry";
import "./dock.css";

export type DockView = Pick<
  CockpitView,
  "controls" | "intensityPercent" | "confirmationTargetWatts" | "countdownSecondsLeft" | "seek"
>;

export interface ControlDockProps {
  readonly view: DockView;
  readonly texts: CockpitTexts;
  readonly inline: boolean;
  readonly dispatch: DispatchIntent;
}

const MAIN_ICONS: Partial<Record<CockpitControlId, AppIconName>> = {
  pause: "pause",
  resume: "play",
  "confirm-resume": "play",
  start: "play",
};

/** The outline and text colour of a secondary action. */
export function secondaryTone(control: CockpitControl, seek: DockView["seek"]): ThemeColorName {
  if (controlLosesData(control, seek)) return "danger";
  if (control.id === "end") return "warning";
  if (control.id === "confirm-erg-on" || control.id === "confirm-seek") return "accent";
  return "text";
}

const row: CSSProperties = {
  flexDirection: "row",
  alignItems: "center",
  justifyContent: "center",
  gap: 12,
};

const round = (size: number): CSSProperties => ({
  width: size,
  height: size,
  borderRadius: size / 2,
  backgroundColor: colorVar("backgroundElement"),
});

export function ControlDock({ view, texts, inline, dispatch }: ControlDockProps) {
  const { width } = useWindowSize();
  if (view.controls.length === 0) return null;
  const narrow = dockIsNarrow(width, inline, FONT_SCALE);
  const rows = arrangeDock(view.controls);
  const label = (control: CockpitControl) =>
    labelFor(control, texts, view.confirmationTargetWatts, view.countdownSecondsLeft);
  const share: CSSProperties = inline ? { flex: "1 1 0", minWidth: 0 } : {};
  const roundSize = narrow ? 50 : 60;

  return (
    <div
      className="v-box v-control-dock"
      data-narrow={narrow}
      data-form={inline ? "inline" : "stacked"}
      style={
        inline
          ? { flexDirection: "row", gap: 16, alignItems: "center" }
          : { flexDirection: "column", gap: 10, padding: "8px 16px 0" }
      }
    >
      {rows.tuning && (
        <div className="v-box" data-row="tuning" style={{ ...row, ...share }}>
          <div
            className="v-box"
            style={{
              ...row,
              gap: 0,
              padding: 4,
              borderRadius: 999,
              backgroundColor: colorVar("backgroundElement"),
            }}
          >
            <StepButton
              control={rows.tuning.down}
              icon="minus"
              label={texts.controls["intensity-down"]}
              dispatch={dispatch}
            />
            <div
              className="v-box"
              role="status"
              aria-live="polite"
              aria-label={texts.intensity(view.intensityPercent)}
              style={{ width: narrow ? 84 : 76, alignItems: "center" }}
            >
              <span className="v-dock-figure" style={{ fontSize: 20, fontWeight: 700 }}>
                {`${view.intensityPercent}\u00a0%`}
              </span>
              <span style={{ fontSize: 12, color: colorVar("textSecondary") }}>
                {texts.intensityLabel}
              </span>
            </div>
            <StepButton
              control={rows.tuning.up}
              icon="plus"
              label={texts.controls["intensity-up"]}
              dispatch={dispatch}
            />
          </div>
          <ErgSwitch
            control={rows.tuning.erg}
            texts={texts}
            narrow={narrow}
            label={label}
            counting={view.countdownSecondsLeft !== null}
            dispatch={dispatch}
          />
        </div>
      )}
      {rows.secondary.length > 0 && (
        <div className="v-box" data-row="secondary" style={{ ...row, ...share }}>
          {rows.secondary.map((control) => {
            const tone = colorVar(secondaryTone(control, view.seek));
            return (
              <DockButton
                key={control.id}
                control={control}
                label={label(control)}
                dispatch={dispatch}
                style={{
                  flex: "1 1 0",
                  minWidth: 0,
                  height: 56,
                  borderRadius: 28,
                  border: `1.5px solid ${tone}`,
                  color: tone,
                  padding: "0 12px",
                  fontWeight: 600,
                }}
              >
                {label(control)}
              </DockButton>
            );
          })}
        </div>
      )}
      <div className="v-box" data-row="main" style={{ ...row, ...share }}>
        {rows.back && (
          <DockButton
            control={rows.back}
            label={label(rows.back)}
            dispatch={dispatch}
            style={round(roundSize)}
          >
            <AppIcon name="previous" />
          </DockButton>
        )}
        {rows.main && (
          <DockButton
            control={rows.main}
            label={label(rows.main)}
            dispatch={dispatch}
            style={{
              flex: "1 1 0",
              minWidth: 0,
              height: 60,
              gap: 8,
              padding: "0 16px",
              borderRadius: 30,
              backgroundColor: colorVar("accent"),
              color: colorVar("onAccent"),
              fontSize: 20,
              fontWeight: 700,
            }}
          >
            {MAIN_ICONS[rows.main.id] && (
              <AppIcon name={MAIN_ICONS[rows.main.id]!} color={colorVar("onAccent")} />
            )}
            <span>{label(rows.main)}</span>
          </DockButton>
        )}
        {rows.forward && (
          <DockButton
            control={rows.forward}
            label={label(rows.forward)}
            dispatch={dispatch}
            style={round(roundSize)}
          >
            <AppIcon name="next" />
          </DockButton>
        )}
      </div>
    </div>
  );
}

function StepButton(props: {
  readonly control: CockpitControl | null;
  readonly icon: AppIconName;
  readonly label: string;
  readonly dispatch: DispatchIntent;
}) {
  return (
    <DockButton
      control={props.control}
      label={props.label}
      dispatch={props.dispatch}
      style={round(48)}
    >
      <AppIcon name={props.icon} />
    </DockButton>
  );
}

function ErgSwitch(props: {
  readonly control: CockpitControl | null;
  readonly texts: CockpitTexts;
  readonly narrow: boolean;
  readonly label: (control: CockpitControl) => string;
  readonly counting: boolean;
  readonly dispatch: DispatchIntent;
}) {
  const { control, texts, narrow } = props;
  const pill: CSSProperties = {
    height: narrow ? 60 : 56,
    borderRadius: narrow ? 20 : 28,
    flexDirection: narrow ? "column" : "row",
    alignItems: "center",
    justifyContent: "center",
    gap: narrow ? 4 : 10,
    padding: "0 16px",
    backgroundColor: colorVar("backgroundElement"),
    color: colorVar("text"),
    fontWeight: 600,
  };
  if (control === null)
    return (
      <div className="v-box" data-testid="no-trainer" style={pill}>
        {texts.noTrainer}
      </div>
    );
  const on = control.id === "erg-off";
  const countdown = props.counting && control.id === "erg-on";
  const text = countdown ? props.label(control) : texts.erg;
  const track = narrow ? { width: 42, height: 22, knob: 16 } : { width: 48, height: 28, knob: 22 };
  const inset = (track.height - track.knob) / 2;
  return (
    <DockButton
      control={control}
      label={text}
      dispatch={props.dispatch}
      switchOn={on}
      undimmed={countdown}
      testId="erg-switch"
      style={pill}
    >
      {countdown ? (
        <span>{text}</span>
      ) : (
        <>
          <span>{texts.erg}</span>
          <span
            className="v-box"
            data-part="track"
            style={{
              width: track.width,
              height: track.height,
              borderRadius: track.height / 2,
              backgroundColor: colorVar(on ? "accent" : "border"),
            }}
          >
            <span
              className="v-box"
              data-part="knob"
              style={{
                position: "absolute",
                top: inset,
                ...(on ? { right: inset } : { left: inset }),
                width: track.knob,
                height: track.knob,
                borderRadius: track.knob / 2,
                backgroundColor: colorVar(on ? "onAccent" : "text"),
              }}
            />
          </span>
        </>
      )}
    </DockButton>
  );
}
