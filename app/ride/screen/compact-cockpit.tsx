// The compact cockpit: a scroll area of header, strip, band, power card and tiles, with the
// dock below it.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { AppIcon } from "../../components";
import { formatDuration, formatTarget, metricValue } from "../../formatters";
import { colorVar, RIDE_ZONE_PALETTE, SAFE_AREA_BOTTOM } from "../../theme";
import type { CockpitView } from "../cockpit";
import { ControlDock, ProfileStrip, type DispatchIntent } from "../dock";
import type { RideContent } from "../../../domain/content/ride-content";
import { RideHeader, type RideInputs } from "./ride-parts";
import { compactSpacing, isShortScroll } from "./ride-layout";
import { selectBand, type Band } from "./select-band";
import { traceMarks, TRACE_HEIGHT, TRACE_CENTRE, TRACE_BAND_HALF } from "./trace-geometry";

const NBSP = "\u00a0";

export interface CompactProps extends RideInputs {
  readonly content: RideContent | null;
  readonly ftpWatts: number | null;
  readonly actualByTick: readonly (number | null)[];
  readonly actualVersion: number;
  readonly dispatch: DispatchIntent;
  readonly coachButton: ReactNode;
  readonly coachBand: ReactNode;
  readonly coachNotice: ReactNode;
  readonly devPanel: ReactNode;
}

function useShortScroll() {
  const ref = useRef<HTMLDivElement | null>(null);
  const [short, setShort] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (element === null) return;
    const measure = (height: number) => setShort(isShortScroll(height));
    measure(element.getBoundingClientRect().height);
    // The whole area counts, padding included: its padding changes with the mode.
    const observer = new ResizeObserver(() => measure(element.getBoundingClientRect().height));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, short };
}

export function CompactCockpit(props: CompactProps) {
  const { view, strings } = props;
  const { ref, short } = useShortScroll();
  const spacing = compactSpacing(short);
  return (
    <div
      data-layout="compact"
      data-short={short}
      style={{ display: "flex", flexDirection: "column", flex: 1, minHeight: 0 }}
    >
      <div
        ref={ref}
        data-testid="ride-scroll"
        style={{
          flex: 1,
          minHeight: 0,
          overflowY: "auto",
          display: "flex",
          flexDirection: "column",
          gap: spacing.gap,
          padding: `calc(${spacing.paddingTop}px + env(safe-area-inset-top, 0px)) ${spacing.paddingSides}px ${spacing.paddingBottom}px`,
        }}
      >
        <RideHeader view={view} strings={strings} coachButton={props.coachButton} />
        <ProfileStrip
          content={props.content}
          actualByTick={props.actualByTick}
          actualVersion={props.actualVersion}
          ftpWatts={props.ftpWatts}
          elapsedSeconds={view.elapsedSeconds}
          remainingSeconds={view.remainingSeconds}
          seekable={view.seekable}
          seek={view.seek}
          texts={strings.cockpit}
          short={short}
          dispatch={props.dispatch}
        />
        <MessageBand band={selectBand(view, strings)} next={view.nextInterval} strings={strings} />
        {props.coachBand}
        <PowerCard view={view} strings={strings} short={short} />
        <StatTiles view={view} strings={strings} />
        {props.devPanel}
      </div>
      <div style={{ padding: `0 16px ${SAFE_AREA_BOTTOM + 16}px` }}>
        <ControlDock view={view} texts={strings.cockpit} inline={false} dispatch={props.dispatch} />
      </div>
      {props.coachNotice}
    </div>
  );
}

const BAND_ICONS = { alert: "warning", notice: "info", fresh: "message", dim: "message" } as const;

function MessageBand({
  band,
  next,
  strings,
}: {
  readonly band: Band;
  readonly next: CockpitView["nextInterval"];
  readonly strings: RideInputs["strings"];
}) {
  const texts = strings.cockpit;
  const base = {
    height: 60,
    borderRadius: 12,
    display: "flex",
    alignItems: "center",
    gap: 10,
    padding: "0 14px",
    flex: "0 0 auto",
  } as const;
  if (band.kind === "transition") {
    const delta = band.deltaWatts;
    return (
      <div
        data-testid="ride-band"
        data-kind="transition"
        role="status"
        aria-live="polite"
        style={{
          ...base,
          justifyContent: "space-between",
          backgroundColor: colorVar("accent"),
          color: colorVar("onAccent"),
        }}
      >
        <span>{texts.changeIn(band.inSeconds)}</span>
        <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
          {delta !== null && delta !== 0 && (
            <AppIcon name={delta > 0 ? "up" : "down"} size={18} color={colorVar("onAccent")} />
          )}
          {next === null
            ? texts.rideEnds
            : next.targetWatts === null
              ? formatTarget(null, next.targetFtpPercent)
              : `${next.targetWatts}${NBSP}W`}
          {" · "}
          {delta === null || delta === 0
            ? texts.noChange
            : `${delta > 0 ? "+" : "\u2212"}${Math.abs(delta)}${NBSP}W`}
        </span>
      </div>
    );
  }
  const alert = band.kind === "alert";
  const foreground = colorVar(alert ? "onAccent" : band.kind === "fresh" ? "background" : "text");
  return (
    <div
      data-testid="ride-band"
      data-kind={band.kind}
      role={alert ? "alert" : "status"}
      aria-live={alert ? "assertive" : "polite"}
      style={{
        ...base,
        backgroundColor: colorVar(
          alert ? "danger" : band.kind === "fresh" ? "text" : "backgroundElement",
        ),
        color: foreground,
      }}
    >
      <AppIcon name={BAND_ICONS[band.kind]} color={foreground} />
      <span
        style={{
          display: "-webkit-box",
          WebkitLineClamp: 2,
          WebkitBoxOrient: "vertical",
          overflow: "hidden",
        }}
      >
        {band.text}
      </span>
    </div>
  );
}

function targetStatusText(view: CockpitView, strings: RideInputs["strings"]): string {
  const texts = strings.cockpit;
  const status = view.targetStatus;
  if (status === null)
    return view.state === "riding" || view.state === "erg-off" || view.state === "paused"
      ? texts.states[view.state]
      : "";
  if (status.kind === "on-target") return texts.onTarget;
  return status.kind === "above"
    ? texts.aboveTarget(status.watts)
    : texts.belowTarget(status.watts);
}

function PowerCard({
  view,
  strings,
  short,
}: {
  readonly view: CockpitView;
  readonly strings: RideInputs["strings"];
  readonly short: boolean;
}) {
  const texts = strings.cockpit;
  const zoneName = view.zone === null ? null : (strings.zones[view.zone - 1] ?? "");
  const zoneLabel = view.zone === null ? null : texts.zone(view.zone, zoneName ?? "");
  const zoneColor = view.zone === null ? null : RIDE_ZONE_PALETTE[view.zone - 1];
  const power = metricValue(view.power3s);
  const absent = view.power3s === null;
  const label =
    `${texts.power3s}: ${power}${absent ? "" : " W"}` +
    (zoneLabel === null ? "" : `, ${zoneLabel}`);
  const off = view.targetStatus !== null && view.targetStatus.kind !== "on-target";
  return (
    <div
      data-testid="power-card"
      style={{
        borderRadius: 16,
        padding: 14,
        backgroundColor: colorVar("backgroundElement"),
        display: "flex",
        flexDirection: "column",
        gap: 8,
      }}
    >
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
        <span style={{ color: colorVar("textSecondary") }}>{texts.power3s}</span>
        {zoneLabel !== null && (
          <span
            style={{
              padding: "2px 10px",
              borderRadius: 999,
              backgroundColor: zoneColor ?? undefined,
              color: "#10151b",
              fontWeight: 600,
            }}
          >
            {zoneLabel}
          </span>
        )}
      </div>
      <div
        style={{ display: "flex", justifyContent: "space-between", alignItems: "flex-end", gap: 8 }}
      >
        <span
          aria-label={label}
          style={{
            fontWeight: 700,
            fontVariantNumeric: "tabular-nums",
            fontSize: absent ? 44 : short ? 70 : 88,
            lineHeight: 1,
            color: absent ? colorVar("textSecondary") : (zoneColor ?? colorVar("text")),
          }}
        >
          {power}
          {!absent && <span style={{ fontSize: 20, marginLeft: 4 }}>W</span>}
        </span>
        <span
          style={{ maxWidth: "48%", textAlign: "right", display: "flex", flexDirection: "column" }}
        >
          <span style={{ color: colorVar("textSecondary") }}>{texts.target}</span>
          <span style={{ fontSize: short ? 24 : 28, fontWeight: 700 }}>
            {view.targetWatts === null ? "—" : `${view.targetWatts} W`}
          </span>
          {view.targetFtpPercent !== null && (
            <span style={{ color: colorVar("textSecondary") }}>
              {formatTarget(null, view.targetFtpPercent)}
            </span>
          )}
        </span>
      </div>
      {view.trainer === "none" ? (
        <span data-testid="no-power">{texts.noPowerRecorded}</span>
      ) : (
        <>
          <Trace trace={view.trace} off={off} label={texts.traceLabel} />
          <div style={{ display: "flex", justifyContent: "space-between" }}>
            <span
              style={{
                padding: "2px 10px",
                borderRadius: 999,
                backgroundColor: colorVar(off ? "warning" : "backgroundSelected"),
                color: colorVar(off ? "onAccent" : "text"),
              }}
            >
              {targetStatusText(view, strings)}
            </span>
            <span style={{ color: colorVar("textSecondary") }}>{texts.last60s}</span>
          </div>
        </>
      )}
    </div>
  );
}

function Trace({
  trace,
  off,
  label,
}: {
  readonly trace: readonly (number | null)[];
  readonly off: boolean;
  readonly label: string;
}) {
  const marks = traceMarks(trace);
  const slot = 100 / 60;
  const newest =
    marks.length > 0 && marks[marks.length - 1]!.slot === 59 ? marks[marks.length - 1]! : null;
  return (
    <svg
      role="img"
      aria-label={label}
      viewBox={`0 0 100 ${TRACE_HEIGHT}`}
      preserveAspectRatio="none"
      width="100%"
      height={TRACE_HEIGHT}
    >
      <rect
        x={0}
        y={TRACE_CENTRE - TRACE_BAND_HALF}
        width={100}
        height={TRACE_BAND_HALF * 2}
        fill={colorVar("brandSoft")}
      />
      <line
        x1={0}
        x2={100}
        y1={TRACE_CENTRE}
        y2={TRACE_CENTRE}
        stroke={colorVar("textSecondary")}
        strokeDasharray="2 2"
        strokeWidth={0.4}
      />
      {marks.map((mark) => (
        <rect
          key={mark.slot}
          x={mark.slot * slot}
          y={mark.top}
          width={slot}
          height={mark.height}
          fill={colorVar("text")}
        />
      ))}
      {newest !== null && (
        <circle
          data-testid="trace-dot"
          cx={100 - 1.5}
          cy={newest.y}
          r={1.5}
          fill={colorVar(off ? "warning" : "text")}
        />
      )}
    </svg>
  );
}

function StatTiles({
  view,
  strings,
}: {
  readonly view: CockpitView;
  readonly strings: RideInputs["strings"];
}) {
  const texts = strings.cockpit;
  const next = view.nextInterval;
  const nextValue =
    next === null
      ? texts.nextEnd
      : next.targetWatts === null
        ? `${Math.round(next.targetFtpPercent)}${NBSP}%`
        : `${next.targetWatts}${NBSP}W`;
  const nextUnit =
    next === null
      ? ""
      : `${next.targetWatts === null ? "" : `${Math.round(next.targetFtpPercent)}${NBSP}% · `}${formatDuration(next.durationSeconds)}`;
  const tiles = [
    { label: texts.cadence, value: metricValue(view.cadence), unit: "rpm" },
    {
      label: texts.pulse,
      value: view.heartRateConnected ? metricValue(view.heartRate) : "—",
      unit: view.heartRateConnected ? "bpm" : texts.noSensor,
    },
    { label: texts.next, value: nextValue, unit: nextUnit },
  ];
  return (
    <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: 8 }}>
      {tiles.map((tile) => (
        <div
          key={tile.label}
          data-testid="stat-tile"
          aria-label={`${tile.label}: ${tile.value}${tile.unit === "" ? "" : ` ${tile.unit}`}`}
          style={{
            borderRadius: 12,
            padding: 10,
            backgroundColor: colorVar("backgroundElement"),
            display: "flex",
            flexDirection: "column",
          }}
        >
          <span style={{ color: colorVar("textSecondary"), fontSize: 13 }}>{tile.label}</span>
          <span style={{ fontSize: 24, fontWeight: 700, fontVariantNumeric: "tabular-nums" }}>
            {tile.value}
          </span>
          <span style={{ color: colorVar("textSecondary"), fontSize: 13 }}>{tile.unit}</span>
        </div>
      ))}
    </div>
  );
}
