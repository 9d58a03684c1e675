// One cockpit control as a button: named by its text, dimmed and inert while disabled (it keeps
// keyboard focus, as every pressable does), and sending its intent when pressed.
import type { CSSProperties, ReactNode } from "react";
import type { CockpitControl, CockpitIntent } from "../cockpit";

export type DispatchIntent = (intent: CockpitIntent) => void;

export interface DockButtonProps {
  readonly control: CockpitControl | null;
  readonly label: string;
  readonly dispatch: DispatchIntent;
  readonly style: CSSProperties;
  readonly children: ReactNode;
  /** Drawn as a switch with this state. */
  readonly switchOn?: boolean;
  /** Kept at full strength even while disabled (a running countdown). */
  readonly undimmed?: boolean;
  readonly testId?: string;
}

export function DockButton(props: DockButtonProps) {
  const { control, label, dispatch, style, children, switchOn, undimmed, testId } = props;
  const enabled = control !== null && control.enabled;
  return (
    <button
      type="button"
      className={["v-box v-pressable v-press v-dock-control", undimmed && "v-dock-undimmed"]
        .filter(Boolean)
        .join(" ")}
      aria-label={label}
      aria-disabled={!enabled || undefined}
      data-control={control?.id}
      data-testid={testId}
      {...(switchOn !== undefined && { role: "switch", "aria-checked": switchOn })}
      onClick={(event) => {
        if (control === null || !control.enabled) return event.preventDefault();
        dispatch(control.intent);
      }}
      style={{ alignItems: "center", justifyContent: "center", flexDirection: "row", ...style }}
    >
      {children}
    </button>
  );
}
