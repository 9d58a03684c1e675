// The colour tokens of the two theme scopes. Components read them by name; the style sheets
// read the same values as custom properties (see scope-variables.ts).

export type ThemeScope = "brisa" | "ride";

export const THEME_SCOPES: readonly ThemeScope[] = Object.freeze(["brisa", "ride"]);

export const DEFAULT_THEME_SCOPE: ThemeScope = "brisa";

export const BRAND_COLOR = "#14698F";

export interface ThemeColors {
  readonly text: string;
  readonly textSecondary: string;
  readonly background: string;
  readonly backgroundElement: string;
  readonly backgroundSelected: string;
  readonly border: string;
  readonly accent: string;
  readonly onAccent: string;
  readonly brand: string;
  readonly brandSoft: string;
  readonly onBrand: string;
  readonly danger: string;
  readonly success: string;
  readonly warning: string;
  readonly scrim: string;
}

export type ThemeColorName = keyof ThemeColors;

export const Colors: Readonly<Record<ThemeScope, ThemeColors>> = Object.freeze({
  brisa: Object.freeze({
    text: "#0B2433",
    textSecondary: "#48616C",
    background: "#F0F6F5",
    backgroundElement: "#FFFFFF",
    backgroundSelected: "#D3EEF4",
    border: "#D9E7E8",
    accent: "#E4F56A",
    onAccent: "#0F1B2D",
    brand: BRAND_COLOR,
    brandSoft: "#D3EEF4",
    onBrand: "#FFFFFF",
    danger: "#B4234A",
    success: "#116A51",
    warning: "#855B12",
    scrim: "rgba(15,27,45,0.35)",
  }),
  ride: Object.freeze({
    text: "#FFFFFF",
    textSecondary: "#D3EEF5",
    background: "#07384C",
    backgroundElement: "rgba(255,255,255,0.10)",
    backgroundSelected: "rgba(255,255,255,0.10)",
    border: "rgba(255,255,255,0.22)",
    accent: "#E4F56A",
    onAccent: "#0F1B2D",
    brand: "#7FE0F0",
    brandSoft: "rgba(255,255,255,0.16)",
    onBrand: "#0F1B2D",
    danger: "#FFD6DC",
    success: "#9FF0C4",
    warning: "#FBE36B",
    scrim: "rgba(0,0,0,0.45)",
  }),
});

export const THEME_COLOR_NAMES: readonly ThemeColorName[] = Object.freeze(
  Object.keys(Colors.brisa) as ThemeColorName[],
);
