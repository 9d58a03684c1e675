// Profile charts and figures.
import { ftpZoneIndex } from "../../domain/content/zones";
import { colorVar } from "../theme/scope-variables";
import { ZONE_PALETTE } from "../theme/tokens";
import { FONT_SCALE } from "../theme/window-metrics";
import { useRef } from "react";
import {
  PROFILE_TOUCHING_BARS,
  meterFraction,
  profileBarsGeometry,
  profileGeometry,
  statGridStacks,
} from "./layout-geometry";
import { Box } from "./primitives/box";
import { useElementSize } from "./primitives/measure";
import { Surface } from "./surfaces";
import { ThemedText, fontOf } from "./themed-text";
import { FontFamily } from "../theme/tokens";

export interface ProfileBarsProps {
  readonly percents: readonly number[];
  readonly height: number;
  readonly ftpLabel?: string;
  readonly accessibilityLabel?: string;
}

export function ProfileBars({ percents, height, ftpLabel, accessibilityLabel }: ProfileBarsProps) {
  const { heights, ftpLine } = profileBarsGeometry(percents, height);
  const labelled = accessibilityLabel !== undefined;
  return (
    <Box
      style={{ height, flexDirection: "row", alignItems: "flex-end", gap: 1.5 }}
      {...(labelled ? { role: "img", accessibilityLabel } : { "aria-hidden": true })}
    >
      {percents.map((percent, index) => (
        <Box
          key={index}
          style={{
            flex: 1,
            height: heights[index],
            borderTopLeftRadius: 2,
            borderTopRightRadius: 2,
            backgroundColor: ZONE_PALETTE[ftpZoneIndex(percent)],
          }}
        />
      ))}
      {ftpLabel !== undefined && (
        <>
          <Box
            style={{
              position: "absolute",
              left: 0,
              right: 0,
              bottom: ftpLine,
              borderTop: `1.5px dashed ${colorVar("textSecondary")}`,
            }}
          />
          <ThemedText
            type="small"
            style={{
              position: "absolute",
              right: 0,
              bottom: ftpLine + 2,
              fontSize: 11,
              lineHeight: "14px",
              paddingLeft: 4,
              paddingRight: 4,
              borderRadius: 6,
              backgroundColor: colorVar("backgroundElement"),
            }}
          >
            {ftpLabel}
          </ThemedText>
        </>
      )}
    </Box>
  );
}

export function ZoneDot({ zone }: { readonly zone: number }) {
  return (
    <Box
      aria-hidden
      style={{ width: 8, height: 8, borderRadius: 4, backgroundColor: ZONE_PALETTE[zone - 1] }}
    />
  );
}

export interface StatFigure {
  readonly label: string;
  readonly value: string;
  readonly spokenValue?: string;
}

export function StatGrid({ figures }: { readonly figures: readonly StatFigure[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const size = useElementSize(ref);
  const stacked = size !== null && statGridStacks(size.width, FONT_SCALE);
  const rows: StatFigure[][] = [];
  figures.forEach((figure, index) => {
    if (stacked || index % 2 === 0) rows.push([figure]);
    else rows[rows.length - 1]!.push(figure);
  });
  if (figures.length === 0) return null;
  return (
    <div ref={ref} className="v-box" data-testid="stat-grid" data-stacked={stacked}>
      <Surface>
        {rows.map((row, rowIndex) => (
          <Box
            key={rowIndex}
            style={{
              flexDirection: "row",
              ...(rowIndex > 0 && { borderTop: `1px solid ${colorVar("border")}` }),
            }}
          >
            {row.map((figure, index) => (
              <Box
                key={index}
                role="group"
                accessibilityLabel={`${figure.label}: ${figure.spokenValue ?? figure.value}`}
                style={{
                  width: stacked ? "100%" : "50%",
                  padding: "11px 12px",
                  gap: 2,
                  ...(stacked && {
                    flexDirection: "row",
                    justifyContent: "space-between",
                    alignItems: "center",
                  }),
                }}
              >
                <ThemedText
                  type="small"
                  themeColor="textSecondary"
                  style={{ fontSize: 13, lineHeight: "18px" }}
                >
                  {figure.label}
                </ThemedText>
                <ThemedText
                  style={{
                    ...fontOf(FontFamily.bold),
                    fontSize: stacked ? 16 : 19,
                    lineHeight: stacked ? "22px" : "25px",
                    fontVariantNumeric: "tabular-nums",
                    letterSpacing: -0.4,
                  }}
                >
                  {figure.value}
                </ThemedText>
              </Box>
            ))}
          </Box>
        ))}
      </Surface>
    </div>
  );
}

export interface ProfileBar {
  readonly value: number;
  readonly widthWeight: number;
  readonly color?: string;
  readonly label?: string;
  readonly selected?: boolean;
}

export function Profile({ bars }: { readonly bars: readonly ProfileBar[] }) {
  const geometry = profileGeometry(bars.map((bar) => bar.value));
  const touching = bars.length > PROFILE_TOUCHING_BARS;
  return (
    <Box
      style={{
        height: 100,
        borderRadius: 10,
        backgroundColor: colorVar("background"),
        flexDirection: "row",
        alignItems: "flex-end",
        gap: touching ? 0 : 1,
        overflow: "hidden",
      }}
    >
      {[25, 50, 75].map((line) => (
        <Box
          key={line}
          aria-hidden
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            bottom: line,
            borderTop: `1px solid ${colorVar("border")}`,
          }}
        />
      ))}
      {bars.map((bar, index) => (
        <Box
          key={index}
          {...(bar.label !== undefined
            ? { role: "img", accessibilityLabel: bar.label }
            : { "aria-hidden": true })}
          style={{
            flexGrow: bar.widthWeight,
            flexBasis: 0,
            height: geometry[index]!.height,
            borderTopLeftRadius: 3,
            borderTopRightRadius: 3,
            backgroundColor: bar.color ?? colorVar("brand"),
            ...(bar.color === undefined && { opacity: geometry[index]!.opacity }),
            ...(bar.selected && { borderBottom: `5px solid ${colorVar("text")}` }),
          }}
        />
      ))}
    </Box>
  );
}

export function Meter({
  value,
  total,
  color,
}: {
  readonly value: number;
  readonly total: number;
  readonly color?: string;
}) {
  const fraction = meterFraction(value, total);
  return (
    <Box
      style={{
        height: 8,
        borderRadius: 4,
        backgroundColor: colorVar("background"),
        overflow: "hidden",
      }}
    >
      <Box
        data-testid="meter-fill"
        style={{
          height: 8,
          width: `${fraction * 100}%`,
          borderRadius: 4,
          backgroundColor: color ?? colorVar("brand"),
        }}
      />
    </Box>
  );
}
