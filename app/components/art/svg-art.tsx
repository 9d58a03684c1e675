// Frame of every drawn picture: an SVG at its own pixel size, scaled to its box, never
// announced.
import { useId, type CSSProperties, type ReactNode } from "react";

export interface ArtSize {
  readonly width: number;
  readonly height: number;
}

export function SvgArt({
  size,
  style,
  cover = false,
  children,
  name,
}: {
  readonly size: ArtSize;
  readonly style?: CSSProperties;
  readonly cover?: boolean;
  readonly children: (id: (local: string) => string) => ReactNode;
  readonly name: string;
}) {
  const prefix = useId().replace(/:/g, "");
  return (
    <svg
      aria-hidden="true"
      focusable="false"
      data-art={name}
      viewBox={`0 0 ${size.width} ${size.height}`}
      preserveAspectRatio={cover ? "xMaxYMid slice" : "xMidYMid meet"}
      style={{ display: "block", width: "100%", height: "100%", ...style }}
    >
      {children((local) => `${prefix}-${local}`)}
    </svg>
  );
}
