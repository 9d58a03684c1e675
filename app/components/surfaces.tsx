// Cards and panels: the surface and the blocks built on it.
import type { CSSProperties, ReactNode } from "react";
import { colorVar } from "../theme/scope-variables";
import { Fills, FontFamily, Radius, Shadows, type RadiusName } from "../theme/tokens";
import { ContoursArt } from "./art/pictures";
import { Box, type BoxProps } from "./primitives/box";
import { ThemedText, fontOf } from "./themed-text";

export interface SurfaceProps extends BoxProps {
  readonly radius?: RadiusName;
}

export function Surface({ radius = "card", style, ...rest }: SurfaceProps) {
  return (
    <Box
      {...rest}
      style={{
        backgroundColor: colorVar("backgroundElement"),
        border: `1px solid ${colorVar("border")}`,
        boxShadow: Shadows.card,
        borderRadius: Radius[radius],
        ...style,
      }}
    />
  );
}

export function Section({
  title,
  children,
  style,
}: {
  readonly title: string;
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
}) {
  return (
    <Surface style={{ padding: 16, gap: 8, ...style }}>
      <ThemedText style={{ ...fontOf(FontFamily.bold), fontSize: 18, lineHeight: "24px" }}>
        {title}
      </ThemedText>
      {children}
    </Surface>
  );
}

export function Card({
  title,
  children,
  style,
}: {
  readonly title?: string;
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
}) {
  return (
    <Surface style={{ padding: 16, gap: 12, ...style }}>
      {title !== undefined && (
        <ThemedText type="subtitle" header style={{ fontSize: 18, lineHeight: "24px" }}>
          {title}
        </ThemedText>
      )}
      {children}
    </Surface>
  );
}

export function Row({
  children,
  style,
}: {
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
}) {
  return (
    <Box style={{ flexDirection: "row", flexWrap: "wrap", alignItems: "center", gap: 7, ...style }}>
      {children}
    </Box>
  );
}

/** The contour relief texture at the right of its container; never announced. */
export function Contours() {
  return (
    <Box
      aria-hidden
      style={{
        position: "absolute",
        top: 0,
        bottom: 0,
        right: 0,
        width: "65%",
        opacity: 0.75,
        pointerEvents: "none",
      }}
    >
      <ContoursArt />
    </Box>
  );
}

export function NoticeHeading({
  children,
  style,
}: {
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
}) {
  return (
    <Box
      style={{
        backgroundColor: Fills.hero.color,
        backgroundImage: Fills.hero.gradient,
        borderRadius: 18,
        padding: 24,
        gap: 8,
        overflow: "hidden",
        ...style,
      }}
    >
      <Contours />
      {children}
    </Box>
  );
}
