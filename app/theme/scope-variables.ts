// Custom-property names of the colour tokens, so style sheets and SVG fills agree.
import { Colors, THEME_COLOR_NAMES, type ThemeColorName, type ThemeScope } from "./colors";

export function colorVariable(name: ThemeColorName): string {
  return `--v-${name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`)}`;
}

/** `var(--v-…)` of a token, for inline styles that must follow the enclosing scope. */
export function colorVar(name: ThemeColorName): string {
  return `var(${colorVariable(name)})`;
}

/** Every token of a scope as a custom-property declaration block body. */
export function scopeDeclarations(scope: ThemeScope): readonly (readonly [string, string])[] {
  return THEME_COLOR_NAMES.map((name) => [colorVariable(name), Colors[scope][name]] as const);
}
