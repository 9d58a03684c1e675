// The heart-rate strap's card: its state, the scan, skipping it and the straps found.
import { ActionButton, Section, ThemedText } from "../../components";
import { useStrings } from "../../strings";
import type { PreflightRow, PreflightSnapshot } from "../../ride/preflight";
import { CandidateList } from "./candidate-list";
import type { PreflightScreenController } from "./screen-controller";

export function HeartRateCard({
  row,
  snapshot,
  bluetoothDisabled,
  controller,
}: {
  readonly row: PreflightRow;
  readonly snapshot: PreflightSnapshot;
  readonly bluetoothDisabled: boolean;
  readonly controller: PreflightScreenController;
}) {
  const texts = useStrings().preflight;
  const scanning = snapshot.scanning === "heart-rate";
  const offersSkip =
    row.status === "optional-ok" ||
    row.status === "optional-lost" ||
    scanning ||
    snapshot.heartRateCandidates.length > 0;
  return (
    <Section title={texts.checks["heart-rate"]}>
      <div data-testid="check-heart-rate" className="v-box" style={{ gap: 8 }}>
        <ThemedText type="small" themeColor="textSecondary" live="polite">
          {texts.reasons[row.reason]}
        </ThemedText>
        <ActionButton
          text={texts.actions["scan-hr"]}
          tone="secondary"
          disabled={bluetoothDisabled || snapshot.scanning !== null}
          onPress={() => void controller.recover("scan-hr")}
        />
        {offersSkip && (
          <ActionButton
            text={texts.actions["skip-hr"]}
            tone="secondary"
            onPress={() => void controller.recover("skip-hr")}
          />
        )}
        {scanning && (
          <ThemedText type="small" themeColor="textSecondary" live="polite">
            {texts.scanning}
          </ThemedText>
        )}
        <CandidateList
          candidates={snapshot.heartRateCandidates}
          disabled={bluetoothDisabled}
          onConnect={(candidate) => void controller.connect(candidate, "heart-rate")}
        />
      </div>
    </Section>
  );
}
