// The trainer's card: change trainer once it is ready; otherwise what is known of the
// connected trainer, the remembered one, the scan and its results, and riding without one.
import { ActionButton, Box, ThemedText, fontOf } from "../../components";
import { FontFamily, Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";
import type { PreflightRow, PreflightSnapshot, PreflightViewModel } from "../../ride/preflight";
import { CandidateList } from "./candidate-list";
import { CheckRow } from "./check-row";
import type { PreflightScreenController } from "./screen-controller";

export function TrainerCard({
  row,
  model,
  snapshot,
  bluetoothDisabled,
  controller,
}: {
  readonly row: PreflightRow;
  readonly model: PreflightViewModel;
  readonly snapshot: PreflightSnapshot;
  readonly bluetoothDisabled: boolean;
  readonly controller: PreflightScreenController;
}) {
  const texts = useStrings().preflight;
  const ok = row.status === "ok";
  const ownButton = !ok && row.recovery !== "scan" && row.recovery !== "connect";
  const scanDisabled = bluetoothDisabled || snapshot.scanning !== null;
  return (
    <CheckRow
      row={row}
      showRecovery={ownButton}
      primary={row.status === "blocked"}
      onRecover={() => row.recovery && void controller.recover(row.recovery, "trainer")}
    >
      {ok ? (
        <ActionButton
          text={texts.changeTrainer}
          tone="secondary"
          disabled={bluetoothDisabled}
          onPress={() => void controller.recover("choose-another", "trainer")}
        />
      ) : (
        <Box style={{ gap: Spacing.two }}>
          {snapshot.trainerLabel !== null && (
            <ThemedText style={fontOf(FontFamily.bold)}>{snapshot.trainerLabel}</ThemedText>
          )}
          {model.powerRange !== null && <ThemedText type="small">{model.powerRange}</ThemedText>}
          {model.battery !== null && <ThemedText type="small">{model.battery}</ThemedText>}
          {model.rememberedLabel !== null && (
            <ActionButton
              text={model.rememberedLabel}
              disabled={bluetoothDisabled}
              onPress={() => void controller.recover("connect", "trainer")}
            />
          )}
          <ActionButton
            text={texts.actions.scan}
            tone={model.rememberedLabel === null ? "primary" : "secondary"}
            disabled={scanDisabled}
            onPress={() => void controller.recover("scan", "trainer")}
          />
          {snapshot.scanning === "trainer" && (
            <ThemedText type="small" themeColor="textSecondary" live="polite">
              {texts.scanning}
            </ThemedText>
          )}
          {snapshot.scanning === null &&
            snapshot.trainerScanCompleted &&
            snapshot.trainerCandidates.length === 0 && (
              <ThemedText type="small" themeColor="textSecondary">
                {texts.noCandidates}
              </ThemedText>
            )}
          <CandidateList
            candidates={snapshot.trainerCandidates}
            disabled={bluetoothDisabled}
            onConnect={(candidate) => void controller.connect(candidate)}
          />
          {model.canRideWithoutTrainer && (
            <ActionButton
              text={texts.actions["ride-without-trainer"]}
              tone="secondary"
              onPress={() => void controller.recover("ride-without-trainer", "trainer")}
            />
          )}
        </Box>
      )}
    </CheckRow>
  );
}
