// The wide console's plainer dock: a heading and every control as a wrapping pill, in view order.
import { colorVar } from "../../theme";
import { controlLosesData, type CockpitState, type CockpitView } from "../cockpit";
import { labelFor, type CockpitTexts } from "./control-label";
import { DockButton, type DispatchIntent } from "./dock-button";
import type { DockView } from "./control-dock";
import "./dock.css";

export interface ControlShelfProps {
  readonly view: DockView & Pick<CockpitView, "state">;
  readonly texts: CockpitTexts;
  readonly rounded: boolean;
  readonly dispatch: DispatchIntent;
}

function heading(state: CockpitState, texts: CockpitTexts, percent: number) {
  if (state === "riding" || state === "erg-off")
    return (
      <div className="v-box" role="status" aria-live="polite" style={{ flexBasis: "100%" }}>
        {texts.intensity(percent)}
      </div>
    );
  if (state === "ending")
    return (
      <div
        className="v-box"
        role="heading"
        aria-level={3}
        style={{ flexBasis: "100%", color: colorVar("textSecondary"), fontWeight: 600 }}
      >
        {texts.states.ending}
      </div>
    );
  return null;
}

export function ControlShelf({ view, texts, rounded, dispatch }: ControlShelfProps) {
  if (view.controls.length === 0) return null;
  return (
    <div
      className="v-box v-control-shelf"
      style={{
        flexDirection: "row",
        flexWrap: "wrap",
        alignContent: "flex-start",
        minHeight: 80,
        padding: 8,
        gap: 8,
        borderRadius: rounded ? 16 : 0,
        backgroundColor: colorVar("backgroundElement"),
      }}
    >
      {heading(view.state, texts, view.intensityPercent)}
      {view.controls.map((control) => {
        const text = labelFor(
          control,
          texts,
          view.confirmationTargetWatts,
          view.countdownSecondsLeft,
        );
        const loses = controlLosesData(control, view.seek);
        return (
          <DockButton
            key={control.id}
            control={control}
            label={text}
            dispatch={dispatch}
            style={{
              flex: "1 0 auto",
              minHeight: 48,
              minWidth: 96,
              padding: "8px 16px",
              borderRadius: 24,
              fontWeight: 600,
              backgroundColor: colorVar(control.primary ? "accent" : "backgroundSelected"),
              color: colorVar(loses ? "danger" : control.primary ? "onAccent" : "text"),
              ...(loses && { border: `1.5px solid ${colorVar("danger")}` }),
            }}
          >
            {text}
          </DockButton>
        );
      })}
    </div>
  );
}
