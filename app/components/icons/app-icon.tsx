// One glyph of the icon font; decorative, so hidden from assistive technology.
import { colorVar } from "../../theme/scope-variables";
import { ICON_FONT_FAMILY } from "../../theme/fonts";
import { FILLED_ICONS, ICON_GLYPHS, type AppIconName } from "./icon-glyphs";

export interface AppIconProps {
  readonly name: AppIconName;
  readonly color?: string;
  readonly size?: number;
}

export function AppIcon({ name, color, size = 22 }: AppIconProps) {
  return (
    <span
      aria-hidden="true"
      data-icon={name}
      className="v-icon"
      style={{
        fontFamily: ICON_FONT_FAMILY,
        fontSize: size,
        width: size,
        height: size,
        lineHeight: `${size}px`,
        color: color ?? colorVar("text"),
        fontVariationSettings: `'FILL' ${FILLED_ICONS.has(name) ? 1 : 0}`,
      }}
    >
      {String.fromCodePoint(ICON_GLYPHS[name].codePoint)}
    </span>
  );
}
