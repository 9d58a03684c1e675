// The pre-ride checks of a mounted controller: cards grouped by urgency, the device cards,
// the folded summary, the pinned first target or hand-over button, and the countdown.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import {
  ActionButton,
  AppIcon,
  Box,
  PinnedAction,
  PinnedActions,
  Pressable,
  ThemedText,
  usePinnedActionsInset,
} from "../../components";
import { FocusedOnly, useIsFocused } from "../../navigation/navigator-context";
import { colorVar } from "../../theme/scope-variables";
import { MaxContentWidth, Spacing } from "../../theme/tokens";
import { useWindowSize } from "../../theme/window-metrics";
import { useStrings } from "../../strings";
import { arrangeChecks, preflightViewModel, type PreflightRow } from "../../ride/preflight";
import { CheckRow } from "./check-row";
import { CountdownOverlay } from "./countdown-overlay";
import { FirstTargetCard } from "./first-target-card";
import { HeartRateCard } from "./heart-rate-card";
import {
  bluetoothActionsDisabled,
  hintText,
  primaryRowId,
  showsFirstTarget,
  summaryLabel,
} from "./preflight-screen-rules";
import { RecoveryCard } from "./recovery-card";
import type { PreflightScreenController } from "./screen-controller";
import { TrainerCard } from "./trainer-card";

const TICK_MS = 100;
const WIDE_FROM = 600;
const CARD_GAP = 12;

/** Refreshes on every FTP change; while focused, foregrounds once and ticks; blurs on leaving. */
function useControllerLifecycle(controller: PreflightScreenController, ftpWatts: number | null) {
  const focused = useIsFocused();
  useEffect(() => {
    void controller.refresh();
  }, [controller, ftpWatts]);
  useEffect(() => {
    if (!focused) return;
    void controller.foreground();
    const timer = setInterval(() => controller.tick(), TICK_MS);
    return () => {
      clearInterval(timer);
      controller.blur();
    };
  }, [controller, focused]);
}

function Column({ children }: { readonly children?: ReactNode }) {
  return <Box style={{ gap: CARD_GAP, flexGrow: 1, flexBasis: 0, minWidth: 0 }}>{children}</Box>;
}

function FoldedSummary({ rows }: { readonly rows: readonly PreflightRow[] }) {
  const strings = useStrings();
  const [expanded, setExpanded] = useState(false);
  if (rows.length === 0) return null;
  return (
    <Box style={{ gap: CARD_GAP }}>
      <Pressable
        onPress={() => setExpanded(!expanded)}
        selected={expanded}
        style={{
          flexDirection: "row",
          alignItems: "center",
          gap: Spacing.two,
          minHeight: 56,
          paddingLeft: Spacing.three,
          paddingRight: Spacing.three,
        }}
      >
        <AppIcon name="check" color={colorVar("success")} size={18} />
        <ThemedText type="smallBold" themeColor="success" style={{ flexGrow: 1 }}>
          {summaryLabel(rows.length, strings)}
        </ThemedText>
        <AppIcon name={expanded ? "collapse" : "expand"} color={colorVar("success")} size={22} />
      </Pressable>
      {expanded && rows.map((row) => <CheckRow key={row.id} row={row} showRecovery={false} />)}
    </Box>
  );
}

export function PreflightChecksScreen({
  controller,
  ftpWatts,
  banner,
}: {
  readonly controller: PreflightScreenController;
  readonly ftpWatts: number | null;
  readonly banner?: ReactNode;
}) {
  const strings = useStrings();
  const { store } = controller;
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  const model = preflightViewModel(snapshot, strings);
  const wide = useWindowSize().width >= WIDE_FROM;
  const [inset, onBarHeight] = usePinnedActionsInset();
  useControllerLifecycle(controller, ftpWatts);

  const bluetoothDisabled = bluetoothActionsDisabled(snapshot);
  const hint = hintText(model, strings);
  const handedOver = model.showRideAction;
  const firstTarget = showsFirstTarget(model) ? model.firstTarget : null;

  const renderRow = (row: PreflightRow, primaryId: string | null) => {
    const recover = () => row.recovery && void controller.recover(row.recovery, row.id);
    switch (row.id) {
      case "trainer":
        return (
          <TrainerCard
            key={row.id}
            row={row}
            model={model}
            snapshot={snapshot}
            bluetoothDisabled={bluetoothDisabled}
            controller={controller}
          />
        );
      case "heart-rate":
        return (
          <HeartRateCard
            key={row.id}
            row={row}
            snapshot={snapshot}
            bluetoothDisabled={bluetoothDisabled}
            controller={controller}
          />
        );
      case "recording":
        return <RecoveryCard key={row.id} row={row} controller={controller} />;
      default:
        return (
          <CheckRow
            key={row.id}
            row={row}
            showRecovery
            primary={row.id === primaryId}
            onRecover={recover}
          />
        );
    }
  };

  let body: ReactNode;
  if (handedOver) {
    body = (
      <Column>
        {model.rows.map((row) => (
          <CheckRow key={row.id} row={row} showRecovery={false} />
        ))}
      </Column>
    );
  } else {
    const groups = arrangeChecks(model.rows);
    const primaryId = primaryRowId(groups.attention);
    const attention = groups.attention.map((row) => renderRow(row, primaryId));
    const devices = groups.devices.map((row) => renderRow(row, primaryId));
    const waiting = groups.waiting.map((row) => renderRow(row, primaryId));
    const summary = <FoldedSummary rows={groups.folded} />;
    body = wide ? (
      <Box style={{ flexDirection: "row", gap: CARD_GAP, alignItems: "flex-start" }}>
        <Column>
          {attention}
          {waiting}
          {summary}
        </Column>
        <Column>{devices}</Column>
      </Box>
    ) : (
      <Column>
        {attention}
        {devices}
        {waiting}
        {summary}
      </Column>
    );
  }

  return (
    <Box style={{ flexGrow: 1, minHeight: 0 }} data-testid="preflight-checks">
      <Box style={{ flexGrow: 1, minHeight: 0, overflowY: "auto" }}>
        <Box
          style={{
            width: "100%",
            maxWidth: MaxContentWidth,
            alignSelf: "center",
            padding: Spacing.three,
            paddingBottom: Spacing.three + inset,
            gap: CARD_GAP,
          }}
        >
          {banner}
          <ThemedText type="title" header>
            {model.title}
          </ThemedText>
          {hint !== null && (
            <ThemedText type="small" themeColor="textSecondary" live="polite">
              {hint}
            </ThemedText>
          )}
          {body}
        </Box>
      </Box>
      {(handedOver || firstTarget !== null) && (
        <PinnedActions onHeight={onBarHeight}>
          <PinnedAction>
            {handedOver ? (
              <ActionButton
                text={strings.preflight.goToRide}
                stretch
                onPress={() => controller.goToRide()}
              />
            ) : (
              <FirstTargetCard
                text={firstTarget ?? ""}
                disabled={!model.canConfirmTarget}
                onConfirm={() => void controller.confirmTarget()}
              />
            )}
          </PinnedAction>
        </PinnedActions>
      )}
      {model.countdown !== null && (
        <FocusedOnly>
          <CountdownOverlay seconds={model.countdown} onCancel={() => controller.cancel()} />
        </FocusedOnly>
      )}
    </Box>
  );
}
