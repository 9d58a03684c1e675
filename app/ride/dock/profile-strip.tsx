// The workout's planned profile with the power ridden, the progress cursor and a pending seek.
// While the ride can seek, dragging across it or the arrow keys preview a seek; the dock
// confirms or cancels it.
import {
  memo,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
} from "react";
import { workoutSteps } from "../../../domain/content/steps";
import type { SegmentedContent } from "../../../domain/content/targets";
import { formatClock, formatDuration } from "../../formatters";
import { colorVar, RIDE_ZONE_PALETTE } from "../../theme";
import type { CockpitTexts } from "./control-label";
import type { DispatchIntent } from "./dock-button";
import {
  actualPercents,
  ACTUAL_BAR_WIDTH_SHARE,
  FTP_GUTTER_PIXELS,
  layoutProfileStrip,
  PAST_BUCKET_OPACITY,
  plannedProfile,
} from "./profile-strip-layout";
import { nudgeSeekTick, seekTickAt } from "./seek-position";
import "./dock.css";

const FTP_DASHES = 32;
const FTP_DASH_GAP = 3;
const CURSOR_WIDTH = 3;

export interface ProfileStripProps {
  readonly content: SegmentedContent | null;
  readonly actualByTick: readonly (number | null)[];
  readonly actualVersion: number;
  readonly ftpWatts: number | null;
  readonly elapsedSeconds: number;
  readonly remainingSeconds: number;
  readonly seekable: boolean;
  readonly seek: { readonly tick: number; readonly back: boolean } | null;
  readonly texts: CockpitTexts;
  /** Given by the wide console; else 48 in short mode and 72 otherwise. */
  readonly height?: number;
  readonly short: boolean;
  readonly dispatch: DispatchIntent;
}

export function stripLabel(texts: CockpitTexts, elapsed: number, remaining: number): string {
  return `${texts.elapsed} ${formatDuration(elapsed)}, ${texts.remaining} ${formatDuration(remaining)}`;
}

const SEEK_KEYS: Readonly<Record<string, 1 | -1>> = {
  ArrowRight: 1,
  ArrowUp: 1,
  ArrowLeft: -1,
  ArrowDown: -1,
};

function ProfileStripView(props: ProfileStripProps) {
  const { content, texts, seekable, dispatch } = props;
  const height = props.height ?? (props.short ? 48 : 72);
  const chartRef = useRef<HTMLDivElement>(null);
  const [chartWidth, setChartWidth] = useState(0);
  const lastSent = useRef<number | null>(null);
  const dragging = useRef(false);
  const hintId = useId();

  useLayoutEffect(() => {
    const element = chartRef.current;
    if (element === null) return;
    setChartWidth(element.getBoundingClientRect().width);
    const observer = new ResizeObserver(([entry]) => {
      if (entry) setChartWidth(entry.contentRect.width);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [content !== null]);

  const planned = useMemo(() => (content === null ? null : plannedProfile(content)), [content]);
  const starts = useMemo(
    () => (content === null ? [] : workoutSteps(content).map((step) => step.startTick)),
    [content],
  );
  const { actualByTick, actualVersion, ftpWatts, elapsedSeconds, seek } = props;
  const actual = useMemo(
    () => actualPercents(actualByTick, actualVersion, ftpWatts),
    // The ridden series grows in place; its version says when it changed.
    [actualByTick, actualVersion, ftpWatts, elapsedSeconds],
  );
  const layout = useMemo(
    () =>
      planned === null
        ? null
        : layoutProfileStrip({ planned, actual, elapsedSeconds, seek, height }),
    [planned, actual, elapsedSeconds, seek?.tick, seek?.back, height],
  );
  if (planned === null || layout === null) return null;

  const total = planned.totalSeconds;
  const label = stripLabel(texts, elapsedSeconds, props.remainingSeconds);
  const current = seek?.tick ?? elapsedSeconds;
  const count = layout.bars.length;
  const barWidth = count === 0 ? 0 : Math.max(0, (chartWidth - (count - 1)) / count);
  const dash = Math.max(0, (chartWidth - (FTP_DASHES - 1) * FTP_DASH_GAP) / FTP_DASHES);
  const at = (fraction: number) => Math.min(chartWidth - CURSOR_WIDTH, fraction * chartWidth);

  const preview = (event: PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const tick = seekTickAt(event.clientX - rect.left, rect.width, total, starts);
    if (tick === null || tick === lastSent.current) return;
    lastSent.current = tick;
    dispatch({ kind: "previewSeek", tick });
  };

  const accessibility = seekable
    ? {
        role: "slider",
        tabIndex: 0,
        "aria-valuemin": 0,
        "aria-valuemax": Math.max(0, total - 1),
        "aria-valuenow": current,
        "aria-valuetext": formatClock(current),
        "aria-describedby": hintId,
        onKeyDown: (event: KeyboardEvent) => {
          const direction = SEEK_KEYS[event.key];
          if (direction === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
          event.preventDefault();
          event.stopPropagation();
          dispatch({ kind: "previewSeek", tick: nudgeSeekTick(current, direction, total) });
        },
      }
    : { role: "img" };

  return (
    <div
      className="v-box v-profile-strip"
      aria-label={label}
      {...accessibility}
      style={{ flexDirection: "row", height }}
    >
      <div ref={chartRef} className="v-box" style={{ flex: "1 1 0", minWidth: 0, height }}>
        <svg width={chartWidth} height={height} aria-hidden="true" style={{ display: "block" }}>
          <rect
            x={0}
            y={height - 1}
            width={chartWidth}
            height={1}
            fill={colorVar("backgroundSelected")}
          />
          {layout.bars.map((bar, index) => {
            const x = index * (barWidth + 1);
            return (
              <g key={index} data-bucket={index}>
                <rect
                  data-part="planned"
                  x={x}
                  y={height - bar.plannedHeight}
                  width={barWidth}
                  height={bar.plannedHeight}
                  fill={
                    (bar.zone !== null && RIDE_ZONE_PALETTE[bar.zone]) || colorVar("textSecondary")
                  }
                  opacity={bar.past ? PAST_BUCKET_OPACITY : 1}
                />
                {bar.actualHeight !== null && (
                  <rect
                    data-part="actual"
                    x={x + (barWidth * (1 - ACTUAL_BAR_WIDTH_SHARE)) / 2}
                    y={height - bar.actualHeight}
                    width={barWidth * ACTUAL_BAR_WIDTH_SHARE}
                    height={bar.actualHeight}
                    fill={colorVar("text")}
                  />
                )}
              </g>
            );
          })}
          <line
            data-part="ftp-line"
            x1={0}
            x2={chartWidth}
            y1={height - layout.ftpLineHeight}
            y2={height - layout.ftpLineHeight}
            stroke={colorVar("textSecondary")}
            strokeWidth={1}
            strokeDasharray={`${dash} ${FTP_DASH_GAP}`}
          />
          {layout.seek && (
            <>
              <rect
                data-part="seek-band"
                x={Math.min(layout.seek.fraction, layout.progress) * chartWidth}
                y={0}
                width={Math.abs(layout.seek.fraction - layout.progress) * chartWidth}
                height={height}
                fill={colorVar(layout.seek.back ? "danger" : "accent")}
                opacity={0.3}
              />
              <rect
                data-part="seek-cursor"
                x={at(layout.seek.fraction)}
                y={0}
                width={CURSOR_WIDTH}
                height={height}
                fill={colorVar(layout.seek.back ? "danger" : "accent")}
              />
            </>
          )}
          <rect
            data-part="progress-cursor"
            x={at(layout.progress)}
            y={0}
            width={CURSOR_WIDTH}
            height={height}
            fill={colorVar("text")}
          />
        </svg>
        {seekable && (
          <div
            className="v-box"
            data-part="drag-layer"
            style={{ position: "absolute", inset: 0, cursor: "ew-resize" }}
            onPointerDown={(event) => {
              event.currentTarget.setPointerCapture(event.pointerId);
              dragging.current = true;
              lastSent.current = null;
              preview(event);
            }}
            onPointerMove={(event) => {
              if (dragging.current) preview(event);
            }}
            onPointerUp={() => void (dragging.current = false)}
            onPointerCancel={() => void (dragging.current = false)}
          />
        )}
      </div>
      {seekable && (
        <span id={hintId} className="v-visually-hidden">
          {texts.seekHint}
        </span>
      )}
      <div className="v-box" aria-hidden="true" style={{ width: FTP_GUTTER_PIXELS, height }}>
        <span
          data-part="ftp-label"
          style={{
            position: "absolute",
            left: 3,
            right: 0,
            bottom: Math.max(0, layout.ftpLabelBottom),
            fontSize: 11,
            lineHeight: "12px",
            whiteSpace: "nowrap",
            overflow: "hidden",
            color: colorVar("textSecondary"),
          }}
        >
          {texts.ftpLine}
        </span>
      </div>
    </div>
  );
}

export const ProfileStrip = memo(ProfileStripView);
