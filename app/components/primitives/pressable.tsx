// A pressable element: always a <button type=button>. Disabled is announced (aria-disabled)
// and keeps keyboard focus, but presses, clicks and Enter alike, do nothing.
import type { CSSProperties, ReactNode } from "react";
import { classes } from "./box";
import { useAccessibility, type Accessibility } from "./accessibility";

export interface PressableProps extends Accessibility {
  readonly children?: ReactNode;
  readonly onPress?: () => void;
  readonly disabled?: boolean;
  /** A toggle's state. */
  readonly selected?: boolean;
  readonly style?: CSSProperties;
  readonly className?: string;
  /** Whether a press scales the control down (the press feedback). */
  readonly pressFeedback?: boolean;
}

export function Pressable({
  children,
  onPress,
  disabled = false,
  selected,
  style,
  className,
  pressFeedback = true,
  ...accessibility
}: PressableProps) {
  const { attributes, hint } = useAccessibility(accessibility);
  return (
    <button
      type="button"
      className={classes("v-box", "v-pressable", pressFeedback && "v-press", className)}
      style={style}
      aria-disabled={disabled || undefined}
      aria-pressed={selected}
      onClick={(event) => {
        if (disabled) return event.preventDefault();
        onPress?.();
      }}
      {...attributes}
    >
      {children}
      {hint}
    </button>
  );
}
