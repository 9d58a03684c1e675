// The devices a scan found, one button each, named apart from one another.
import { ActionButton, Box } from "../../components";
import { Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";
import type { BleCandidate } from "../../../ftms/ble-session-types";
import { candidateTexts } from "./candidate-texts";

export function CandidateList({
  candidates,
  disabled,
  onConnect,
}: {
  readonly candidates: readonly BleCandidate[];
  readonly disabled: boolean;
  readonly onConnect: (candidate: BleCandidate) => void;
}) {
  const strings = useStrings();
  if (candidates.length === 0) return null;
  const texts = candidateTexts(candidates.map((candidate) => candidate.label));
  return (
    <Box role="list" style={{ gap: Spacing.two }}>
      {candidates.map((candidate, index) => (
        <Box role="listitem" key={candidate.id}>
          <ActionButton
            text={texts[index]}
            accessibilityLabel={strings.preflight.connectLabel.replace("{label}", texts[index])}
            tone="secondary"
            disabled={disabled}
            onPress={() => onConnect(candidate)}
          />
        </Box>
      ))}
    </Box>
  );
}
