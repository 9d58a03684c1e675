// Choices: one option of a set, drawn as a button row, and the segmented control.
import { useRef } from "react";
import type { ThemeColorName } from "../theme/colors";
import { colorVar } from "../theme/scope-variables";
import { Radius } from "../theme/tokens";
import { AppIcon } from "./icons/app-icon";
import type { AppIconName } from "./icons/icon-glyphs";
import { Box } from "./primitives/box";
import { useFitText } from "./primitives/fit-text";
import { Pressable } from "./primitives/pressable";
import { TEXT_TYPES } from "./themed-text";

export type ChoiceKind = "default" | "primary" | "danger" | "segment" | "rating";

export interface ChoiceProps {
  readonly label: string;
  readonly accessibilityLabel?: string;
  readonly on?: boolean;
  readonly onPress?: () => void;
  readonly disabled?: boolean;
  readonly icon?: AppIconName;
  readonly half?: boolean;
  readonly compact?: boolean;
  readonly kind?: ChoiceKind;
}

interface ChoiceState {
  readonly on: boolean;
  readonly disabled: boolean;
  readonly half: boolean;
  readonly compact: boolean;
  readonly kind: ChoiceKind;
}

export function choiceFill({ on, disabled, kind }: ChoiceState): ThemeColorName | null {
  if (disabled) return kind === "primary" ? "border" : "background";
  if (kind === "primary") return "accent";
  if (on) return "brand";
  if (kind === "segment") return null;
  return "backgroundElement";
}

export function choiceInk({ on, disabled, kind }: ChoiceState): ThemeColorName {
  if (disabled) return "textSecondary";
  if (kind === "primary") return "onAccent";
  if (on) return "onBrand";
  if (kind === "danger") return "danger";
  return "brand";
}

export function choiceBorder({ on, kind }: ChoiceState): ThemeColorName | null {
  if (kind === "primary" || on || kind === "segment") return null;
  return kind === "danger" ? "danger" : "border";
}

export function choiceHorizontalPadding({ half, compact, kind }: ChoiceState): number {
  if (kind === "segment" || kind === "rating") return 4;
  return half || compact ? 7 : 13;
}

export function Choice({
  label,
  accessibilityLabel,
  on = false,
  onPress,
  disabled = false,
  icon,
  half = false,
  compact = false,
  kind = "default",
}: ChoiceProps) {
  const state = { on, disabled, half, compact, kind };
  const fill = choiceFill(state);
  const border = choiceBorder(state);
  const ink = colorVar(choiceInk(state));
  const oneLine = half || kind === "segment";
  const labelRef = useRef<HTMLSpanElement>(null);
  useFitText(labelRef, 14, oneLine ? 0.85 : 1, label);
  const padding = choiceHorizontalPadding(state);
  return (
    <Pressable
      accessibilityLabel={accessibilityLabel}
      selected={on}
      disabled={disabled}
      onPress={onPress}
      style={{
        flexDirection: "row",
        alignItems: "center",
        justifyContent: "center",
        gap: 6,
        minWidth: 48,
        minHeight: kind === "primary" ? 50 : 48,
        paddingTop: 9,
        paddingBottom: 9,
        paddingLeft: padding,
        paddingRight: padding,
        borderRadius: kind === "primary" ? Radius.pill : 13,
        backgroundColor: fill ? colorVar(fill) : "transparent",
        border: border ? `1px solid ${colorVar(border)}` : "none",
        opacity: disabled && kind !== "primary" ? 0.8 : 1,
        fontVariantNumeric: "tabular-nums",
        ...(half && { flexBasis: "46%", flexGrow: 1, alignSelf: "stretch" }),
        ...(kind === "rating" && { flexBasis: 0, flexGrow: 1 }),
        ...(kind === "segment" && { flexBasis: 44, flexGrow: 1, flexShrink: 1 }),
      }}
    >
      {icon && <AppIcon name={icon} size={18} color={ink} />}
      <span
        ref={labelRef}
        className={oneLine ? "v-text v-one-line" : "v-text"}
        style={{ ...TEXT_TYPES.smallBold, color: ink, textAlign: "center", minWidth: 0 }}
      >
        {label}
      </span>
    </Pressable>
  );
}

export interface SegmentsProps {
  readonly items: readonly string[];
  readonly selectedIndex: number;
  readonly onSelect: (index: number) => void;
}

export function Segments({ items, selectedIndex, onSelect }: SegmentsProps) {
  return (
    <Box
      style={{
        flexDirection: "row",
        backgroundColor: colorVar("backgroundElement"),
        border: `1px solid ${colorVar("border")}`,
        padding: 4,
        borderRadius: 12,
        gap: 3,
      }}
    >
      {items.map((item, index) => (
        <Choice
          key={index}
          kind="segment"
          label={item}
          on={index === selectedIndex}
          onPress={() => onSelect(index)}
        />
      ))}
    </Box>
  );
}
