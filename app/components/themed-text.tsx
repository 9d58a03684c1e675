// Text in a colour of the current scope, in one of the text types.
import { createElement, type CSSProperties, type ReactNode } from "react";
import { familyWeight } from "../theme/fonts";
import { FontFamily, Fonts } from "../theme/tokens";
import type { ThemeColorName } from "../theme/colors";
import { colorVar } from "../theme/scope-variables";
import { useAccessibility, type Accessibility } from "./primitives/accessibility";

export type TextType =
  "default" | "title" | "subtitle" | "small" | "smallBold" | "link" | "linkPrimary" | "code";

const family = (name: string): CSSProperties => ({
  fontFamily: name,
  fontWeight: familyWeight(name),
});

export const TEXT_TYPES: Readonly<Record<TextType, CSSProperties>> = Object.freeze({
  default: { ...family(FontFamily.regular), fontSize: 16, lineHeight: "24px" },
  title: {
    ...family(FontFamily.extraBold),
    fontSize: 32,
    lineHeight: "38px",
    letterSpacing: -1.1,
  },
  subtitle: { ...family(FontFamily.bold), fontSize: 24, lineHeight: "30px", letterSpacing: -0.65 },
  small: { ...family(FontFamily.regular), fontSize: 14, lineHeight: "20px" },
  smallBold: { ...family(FontFamily.semiBold), fontSize: 14, lineHeight: "20px" },
  link: { ...family(FontFamily.semiBold), fontSize: 14, lineHeight: "30px" },
  linkPrimary: { ...family(FontFamily.semiBold), fontSize: 14, lineHeight: "30px" },
  code: { fontFamily: Fonts.mono, fontWeight: 500, fontSize: 12 },
});

/** A family with the weight it holds, for styles outside the text types. */
export const fontOf = family;

export interface ThemedTextProps extends Accessibility {
  readonly type?: TextType;
  readonly themeColor?: ThemeColorName;
  readonly style?: CSSProperties;
  readonly children?: ReactNode;
  readonly id?: string;
  readonly className?: string;
}

export function ThemedText({
  type = "default",
  themeColor,
  style,
  children,
  id,
  className,
  ...accessibility
}: ThemedTextProps) {
  const { attributes, hint } = useAccessibility(accessibility);
  const color = themeColor ?? (type === "linkPrimary" ? "brand" : "text");
  return createElement(
    "span",
    {
      id,
      className: className ? `v-text ${className}` : "v-text",
      style: { ...TEXT_TYPES[type], color: colorVar(color), ...style },
      ...attributes,
    },
    children,
    hint,
  );
}
