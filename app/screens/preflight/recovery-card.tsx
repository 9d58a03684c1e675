// The pending recording's card: discarding asks first; every other recovery runs at once.
import { useState } from "react";
import { ActionButton, Box, ThemedText } from "../../components";
import { Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";
import type { PreflightRow } from "../../ride/preflight";
import { CheckRow } from "./check-row";
import type { PreflightScreenController } from "./screen-controller";

export function RecoveryCard({
  row,
  controller,
}: {
  readonly row: PreflightRow;
  readonly controller: PreflightScreenController;
}) {
  const texts = useStrings().preflight;
  const [confirming, setConfirming] = useState(false);
  const discards = row.recovery === "discard-recording";
  return (
    <CheckRow
      row={row}
      showRecovery={!confirming}
      primary={row.status === "blocked"}
      onRecover={() => {
        if (discards) setConfirming(true);
        else if (row.recovery !== undefined) void controller.recover(row.recovery, "recording");
      }}
    >
      {discards && (
        <ThemedText type="small" themeColor="textSecondary">
          {texts.recordingEducation}
        </ThemedText>
      )}
      {confirming && (
        <Box style={{ gap: Spacing.two }}>
          <ThemedText>{texts.discardRecordingConfirm}</ThemedText>
          <Box style={{ flexDirection: "row", flexWrap: "wrap", gap: Spacing.two }}>
            <ActionButton
              text={texts.discardRecording}
              tone="danger"
              onPress={() => {
                setConfirming(false);
                void controller.recover("discard-recording", "recording");
              }}
            />
            <ActionButton
              text={texts.cancel}
              tone="secondary"
              onPress={() => setConfirming(false)}
            />
          </Box>
        </Box>
      )}
    </CheckRow>
  );
}
