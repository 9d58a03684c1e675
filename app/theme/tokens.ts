// Design tokens besides the scope colours: fills, press feedback, shadows, radii, fonts,
// spacing, content width and the zone palettes.
import { Colors } from "./colors";

export interface Fill {
  /** Drawn where gradients are not supported, and under the gradient. */
  readonly color: string;
  readonly gradient: string;
}

export const Fills: Readonly<Record<"hero" | "ride" | "accent", Fill>> = Object.freeze({
  hero: Object.freeze({
    color: Colors.brisa.brand,
    gradient: "linear-gradient(115deg, #073749 0%, #09516B 63%, #0F6A84 100%)",
  }),
  ride: Object.freeze({
    color: Colors.ride.background,
    gradient: "linear-gradient(180deg, #094C65 0%, #07384C 50%, #052736 100%)",
  }),
  accent: Object.freeze({
    color: Colors.brisa.accent,
    gradient: "linear-gradient(135deg, #EAF87C 0%, #D4EE4F 100%)",
  }),
});

export const PressFeedback = Object.freeze({ scale: 0.97 });

export const Shadows = Object.freeze({
  card: "0px 2px 5px rgba(7,55,73,0.035)",
  hero: "0px 5px 12px rgba(7,55,73,0.10)",
  accent: "0px 3px 6px rgba(52,78,13,0.12)",
});

export const Radius = Object.freeze({ tile: 12, card: 18, hero: 22, pill: 999 });

export type RadiusName = keyof typeof Radius;

/** Each family is one real weight of Lexend (see fonts.ts), so nothing is emboldened. */
export const FontFamily = Object.freeze({
  regular: "Lexend_400Regular",
  semiBold: "Lexend_600SemiBold",
  bold: "Lexend_700Bold",
  extraBold: "Lexend_800ExtraBold",
});

export type FontFamilyName = keyof typeof FontFamily;

export const Fonts = Object.freeze({ mono: "var(--font-mono)" });

export const Spacing = Object.freeze({
  half: 2,
  one: 4,
  two: 8,
  three: 16,
  four: 24,
  five: 32,
  six: 64,
});

export const MaxContentWidth = 1120;

/** The desktop tab bar never overlaps content. */
export const BottomTabInset = 0;

/** Room a screen leaves for the tab bar: none on the desktop, whatever the bar's density. */
export function tabBarReserve(_density?: "compact" | "regular"): number {
  return 0;
}

/** Index = zone number − 1. */
export const ZONE_PALETTE: readonly string[] = Object.freeze([
  "#8ea3b7",
  "#4e9f6f",
  "#58a6ff",
  "#f2c14e",
  "#f08a4b",
  "#e45756",
  "#9b5de5",
]);

export const RIDE_ZONE_PALETTE: readonly string[] = Object.freeze([
  "#B9C8D6",
  "#7FD9A4",
  "#96CAFF",
  "#F2C14E",
  "#FFB684",
  "#FFA9A7",
  "#D4BCFF",
]);
