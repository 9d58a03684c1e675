// The pill button of every screen.
import { colorVar } from "../theme/scope-variables";
import { Fills, Radius, Shadows } from "../theme/tokens";
import { Pressable } from "./primitives/pressable";
import { ThemedText } from "./themed-text";

export type ButtonTone = "primary" | "secondary" | "danger";
export type ButtonDensity = "regular" | "compact";

export interface ActionButtonProps {
  readonly accessibilityLabel?: string;
  readonly text: string;
  readonly density?: ButtonDensity;
  readonly disabled?: boolean;
  readonly onPress?: () => void;
  readonly stretch?: boolean;
  readonly tone?: ButtonTone;
}

/** Colours and sizes of a button, apart from its text. */
export function actionButtonLook(
  tone: ButtonTone,
  density: ButtonDensity,
  disabled: boolean,
  stretch: boolean,
) {
  const primary = tone === "primary";
  const lineColor = tone === "danger" ? colorVar("danger") : colorVar("brand");
  return {
    box: {
      borderRadius: Radius.pill,
      paddingLeft: 24,
      paddingRight: 24,
      paddingTop: density === "compact" ? 4 : 8,
      paddingBottom: density === "compact" ? 4 : 8,
      minHeight: stretch ? 56 : density === "compact" ? 40 : 48,
      width: stretch ? "100%" : "fit-content",
      maxWidth: "100%",
      alignItems: "center",
      justifyContent: "center",
      ...(primary
        ? disabled
          ? { backgroundColor: colorVar("border"), boxShadow: "none" }
          : {
              backgroundColor: Fills.accent.color,
              backgroundImage: Fills.accent.gradient,
              boxShadow: Shadows.accent,
            }
        : { border: `1.5px solid ${lineColor}`, opacity: disabled ? 0.64 : 1 }),
    } as const,
    textColor: primary ? (disabled ? colorVar("textSecondary") : colorVar("onAccent")) : lineColor,
  };
}

export function ActionButton({
  accessibilityLabel,
  text,
  density = "regular",
  disabled = false,
  onPress,
  stretch = false,
  tone = "primary",
}: ActionButtonProps) {
  const look = actionButtonLook(tone, density, disabled, stretch);
  return (
    <Pressable
      accessibilityLabel={accessibilityLabel}
      disabled={disabled}
      onPress={onPress}
      className={density === "compact" ? "v-touch-4" : undefined}
      style={look.box}
    >
      <ThemedText type="smallBold" style={{ color: look.textColor, textAlign: "center" }}>
        {text}
      </ThemedText>
    </Pressable>
  );
}
